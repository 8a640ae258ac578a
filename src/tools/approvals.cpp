#include "tools/approvals.hpp"

#include "base/lang.hpp"
#include "platform/command_danger.hpp"
#include "platform/program_runs.hpp"
#include "tools/contract/args.hpp"
#include "tools/registry.hpp"

namespace corvane {

bool is_dangerous_command(std::string_view command) {
  auto reading = program_runs::read_program_runs(command);
  if (reading.too_deep) return true;
  bool unsure = !reading.complete;
  for (const auto& run : reading.runs) {
    if (command_danger::asks(run)) return true;
    unsure = unsure || !run.known;
  }
  // A line read only in part, or a program known only when run ("$x", a shell fed its commands),
  // may hide anything: a rule program named anywhere in it is enough to ask.
  return unsure && command_danger::mentions_rule_program(command);
}

std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists) {
  const tool_row* row = find_tool_row(call.name);
  if (row == nullptr) return std::nullopt;
  const approval_rule& rule = row->approval;
  const auto& in = call.input;
  switch (rule.when) {
    case ask_when::never: return std::nullopt;
    case ask_when::always: break;
    case ask_when::dangerous_command:
      if (!is_dangerous_command(get_str_arg(in, "command"))) return std::nullopt;
      break;
    case ask_when::confirm_on:
      if (!confirm_on) return std::nullopt;
      break;
    case ask_when::overwriting:
      if (!confirm_on || !path_exists(get_str_arg(in, "path"))) return std::nullopt;
      break;
  }
  return confirm_text{std::string(ko_en(rule.ko, rule.en)), rule.detail(in)};
}

}  // namespace corvane
