// The messages API's streamed reply: the reply reader fed in any chunking reads the same as fed
// whole, and every event (and the input itself, as one event's text) gives the fields the whole
// nlohmann document gives, through both the quick reader and nlohmann's SAX parser.
#include "../tests/support/api_event_dom.hpp"
#include "agent/api/event.hpp"
#include "agent/api/plain_json.hpp"
#include "agent/api/reply.hpp"
#include "agent/api/sse.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

namespace {

struct outcome {
  std::vector<std::string> texts;
  std::expected<api::ApiResponse, api::ApiError> reply;
};

outcome read_reply(const std::vector<std::string_view>& pieces) {
  outcome out{{}, std::unexpected(api::ApiError{})};
  api::reply_reader reader([&](std::string_view t) { out.texts.emplace_back(t); });
  for (auto piece : pieces) reader.feed(piece);
  out.reply = reader.finish();
  return out;
}

bool same(const outcome& a, const outcome& b) {
  if (a.texts != b.texts || a.reply.has_value() != b.reply.has_value()) return false;
  if (!a.reply) return a.reply.error() == b.reply.error();
  return a.reply->blocks == b.reply->blocks && a.reply->stop_reason == b.reply->stop_reason &&
         a.reply->counts == b.reply->counts;
}

void check_event(api::event_reader& reader, std::string_view data) {
  require(reader.read(data) == testing::dom_event_fields(data), "an event's fields are the whole document's");
  testing::sax_record quick, full;
  std::string scratch;
  if (api::plain_json::read(data, quick, scratch)) {
    require(nlohmann::json::sax_parse(data.begin(), data.end(), &full), "what the quick reader takes is JSON");
    require(quick.calls == full.calls, "the quick reader makes nlohmann's calls");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const outcome whole = read_reply({bytes});
  FuzzedDataProvider sizes(data, size);
  require(same(read_reply(fuzz::random_chunks(bytes, sizes)), whole), "the same reply in any chunking");
  if (whole.reply)
    for (const auto& block : whole.reply->blocks) require(utf8::is_valid(block.text), "answer text is UTF-8");

  api::event_reader reader;
  api::sse_reader framing;
  framing.feed(bytes);
  std::string_view event;
  while (framing.next(event)) check_event(reader, event);
  check_event(reader, bytes);
  return 0;
}
