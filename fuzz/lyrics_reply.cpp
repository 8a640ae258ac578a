// The lyrics service's replies: the exact lookup's hit and the search's list, under any status
// and body, give lyrics or nothing; and the lookup paths built from any track texts.
#include "services/lyrics/lyrics.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  http::response reply;
  reply.status = input.PickValueInArray<long>({200, 200, 204, 299, 301, 404, 500});
  reply.body_too_large = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  lyrics::track t;
  t.title = input.ConsumeRandomLengthString(64);
  t.artist = input.ConsumeRandomLengthString(64);
  t.album = input.ConsumeRandomLengthString(64);
  t.dur_ms = input.ConsumeIntegral<std::int64_t>();
  reply.body = input.ConsumeRemainingBytesAsString();

  const bool ok = reply.status >= 200 && reply.status <= 299 && !reply.body_too_large;
  if (auto found = lyrics::lyrics_from_exact(reply)) require(ok, "lyrics only from a whole 2xx reply");
  if (auto found = lyrics::lyrics_from_search(reply)) {
    require(ok, "lyrics only from a whole 2xx reply");
    require(!utf8::is_blank(*found), "the search never gives blank lyrics");
  }
  for (const std::string& path : {lyrics::exact_path(t), lyrics::search_path(t)}) {
    require(path.starts_with("/api/"), "a lookup stays on the service's API");
    for (unsigned char c : path)
      require(c > 0x20 && c < 0x7F && c != '#', "a lookup path is plain URL text");
  }
  return 0;
}
