#include "tools/approvals.hpp"

#include <filesystem>

#include "base/lang.hpp"
#include "base/utf8_text.hpp"
#include "platform/model_texts.hpp"
#include "tools/contract/args.hpp"
#include "tools/registry.hpp"

namespace corvane {

bool is_dangerous_command(std::string_view command) {
  std::string prepared = utf8_lower(command);
  for (char& c : prepared)
    if (c == '\t' || c == '\n') c = ' ';
  prepared = " " + prepared + " ";
  for (auto part : model_texts::dangerous_command_parts())
    if (prepared.find(part) != std::string::npos) return true;
  return false;
}

bool path_names_something(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), error));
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
