// Claude Code's stream-JSON output, line by line as the driver reads it: every line's effect,
// the plan usage the two rate windows give at any moment, the events the page is sent, and the
// failure a result line is classified as. Each line is also read as the answer of
// `claude auth status`.
#include <nlohmann/json.hpp>

#include "agent/claude_code/protocol.hpp"
#include "agent/login.hpp"
#include "agent/events.hpp"
#include "agent/turn.hpp"
#include "event_check.hpp"

using namespace corvane;
using fuzz::check_event;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The clock the usage figure is read against, from the input too: the windows' reset times
  // are the agent's and may lie anywhere.
  const auto now = input.ConsumeIntegral<std::int64_t>();
  const std::string stream = input.ConsumeRemainingBytesAsString();
  RateWindow five_hour, seven_day;
  std::string_view rest = stream;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);

    (void)classify_claude_status(line);
    const auto effect = claude_code::read_output_line(line);
    if (effect.text) check_event(agent_event::text(*effect.text));
    if (effect.rate_window == claude_code::line_effect::window::five_hour) five_hour = effect.rate;
    if (effect.rate_window == claude_code::line_effect::window::seven_day) seven_day = effect.rate;
    if (effect.rate_window != claude_code::line_effect::window::none) {
      auto status = plan_usage_status(five_hour, seven_day, now);
      check_event(agent_event::usage(status));
      status.level = "out";
      check_event(agent_event::usage(status));
    }
    if (effect.result) {
      const CliFailure failure = claude_code::classify_cc_result(*effect.result);
      require(!failure.text.empty(), "a failure always has a text");
      check_event(agent_event::error(ErrorKind::other, failure.text));
      (void)debug_form(failure);
    }
  }
  return 0;
}
