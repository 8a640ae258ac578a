// The tool pipe's lines, both ways: framing in any chunking, the request and reply records, and
// that what is read writes back to the same record.
#include <deque>

#include "support.hpp"
#include "tools/pipe/wire.hpp"

using namespace corvane;
using fuzz::require;

namespace {

std::deque<line_splitter::line> split_all(line_splitter& splitter, const std::vector<std::string_view>& pieces) {
  std::deque<line_splitter::line> lines;
  for (auto piece : pieces) {
    splitter.feed(piece);
    while (auto line = splitter.next()) lines.push_back(std::move(*line));
  }
  if (auto last = splitter.finish()) lines.push_back(std::move(*last));
  return lines;
}

void check_record(std::string_view line) {
  if (auto call = read_pipe_request(line)) {
    auto again = read_pipe_request(pipe_request_line(*call));
    require(again.has_value(), "a written request reads back");
    require(again->id == call->id && again->name == call->name && again->input == call->input,
            "a written request reads back the same");
  }
  if (auto outcome = read_pipe_reply(line)) {
    auto again = read_pipe_reply(pipe_reply_line(*outcome));
    require(again.has_value(), "a written reply reads back");
    require(again->ok == outcome->ok && again->content == outcome->content, "a written reply reads back the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  // A small cap, so over-long lines and their kept heads are reached with small inputs.
  constexpr std::size_t cap = 96, head = 16;
  line_splitter whole(cap, head);
  auto expected = split_all(whole, {bytes});
  FuzzedDataProvider sizes(data, size);
  line_splitter chunked(cap, head);
  auto got = split_all(chunked, fuzz::random_chunks(bytes, sizes));
  require(got.size() == expected.size(), "the same lines in any chunking");
  for (std::size_t i = 0; i < got.size(); ++i) {
    require(got[i].text == expected[i].text && got[i].too_long == expected[i].too_long &&
                got[i].head == expected[i].head,
            "the same lines in any chunking");
    require(got[i].text.size() <= cap && got[i].head.size() <= head, "lines and heads within their caps");
    require(got[i].text.find('\n') == std::string::npos, "no line feed inside a line");
  }

  // The records: each line as it came off the wire, and the input whole.
  for (const auto& line : expected)
    if (!line.too_long) check_record(line.text);
  check_record(bytes);
  return 0;
}
