#include "tools/approvals.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/lang.hpp"
#include "platform/command_danger.hpp"
#include "platform/program_runs.hpp"
#include "tools/contract/args.hpp"
#include "tools/registry.hpp"

namespace corvane {

bool is_dangerous_command(std::string_view command) {
  auto reading = program_runs::read_program_runs(command);
  if (reading.too_deep) return true;
  for (const auto& run : reading.runs)
    if (command_danger::asks(run)) return true;
  // A line read only in part may hide anything: a rule program named anywhere in it is enough.
  return !reading.complete && command_danger::mentions_rule_program(command);
}

bool truncates_existing_file(std::string_view command, path_probe file_exists) {
  auto reading = program_runs::read_program_runs(command);
  bool moves = std::any_of(reading.runs.begin(), reading.runs.end(), [](const program_runs::program_run& run) {
    return run.program == "cd" || run.program == "pushd" || run.program == "popd";
  });
  const char* home = std::getenv("HOME");
  return std::any_of(reading.truncated.begin(), reading.truncated.end(), [&](const shell_words::word& target) {
    if (target.expands || target.globs) return true;
    std::string path = target.text;
    if (path == "~" || path.starts_with("~/")) {
      if (home == nullptr) return true;
      path = home + path.substr(1);
    } else if (path.starts_with('~')) {
      return true;  // another user's home
    }
    if (!path.starts_with('/') && moves) return true;
    // /dev/stdout and /proc/self/fd/N are the command's own streams, whatever they name here.
    if (path.starts_with("/dev/") || path.starts_with("/proc/")) return false;
    return file_exists(path);
  });
}

std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists,
                                         path_probe file_exists) {
  const tool_row* row = find_tool_row(call.name);
  if (row == nullptr) return std::nullopt;
  const approval_rule& rule = row->approval;
  const auto& in = call.input;
  switch (rule.when) {
    case ask_when::never: return std::nullopt;
    case ask_when::always: break;
    case ask_when::dangerous_command:
      if (is_dangerous_command(get_str_arg(in, "command"))) break;
      // Emptying a file by redirection is an overwrite, asked for with write_file's question
      // whatever the setting: the command line hides it where write_file's card shows it.
      if (truncates_existing_file(get_str_arg(in, "command"), file_exists)) {
        const approval_rule& overwrite = find_tool_row("write_file")->approval;
        return confirm_text{std::string(ko_en(overwrite.ko, overwrite.en)), rule.detail(in)};
      }
      return std::nullopt;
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
