// The single-instance hand-over: any line the running instance receives reads as arguments and
// a folder, and what a second launch writes (any texts, also not UTF-8) is one line that reads
// back as what was sent, once the texts are valid UTF-8.
#include "platform/single_instance.hpp"
#include "support.hpp"

using namespace corvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input as a received line.
  platform::handover got = platform::read_handover_line(fuzz::as_text(data, size));
  std::string again = platform::handover_line(got);
  require(!again.empty() && again.back() == '\n' && again.find('\n') == again.size() - 1, "one line");
  auto reread = platform::read_handover_line(std::string_view(again).substr(0, again.size() - 1));
  require(reread.args == got.args && reread.cwd == got.cwd, "what was read writes back the same");

  // The input cut into a launch's texts.
  FuzzedDataProvider input(data, size);
  platform::handover mine;
  mine.cwd = input.ConsumeRandomLengthString(64);
  while (input.remaining_bytes() > 0 && mine.args.size() < 16) mine.args.push_back(input.ConsumeRandomLengthString(32));
  std::string sent = platform::handover_line(mine);
  require(sent.find('\n') == sent.size() - 1, "one line");
  auto received = platform::read_handover_line(std::string_view(sent).substr(0, sent.size() - 1));
  require(received.args.size() == mine.args.size(), "every argument arrives");
  for (std::size_t i = 0; i < mine.args.size(); ++i)
    if (utf8::is_valid(mine.args[i])) require(received.args[i] == mine.args[i], "a UTF-8 argument arrives unchanged");
  if (utf8::is_valid(mine.cwd)) require(received.cwd == mine.cwd, "a UTF-8 folder arrives unchanged");
  return 0;
}
