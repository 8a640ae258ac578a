#include "tools/approvals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/lang.hpp"
#include "base/utf8.hpp"
#include "platform/model_texts.hpp"
#include "tools/contract/args.hpp"

namespace corvane {

bool is_dangerous_command(std::string_view command) {
  std::string prepared = utf8::to_lower(command);
  for (char& c : prepared)
    if (c == '\t' || c == '\n') c = ' ';
  prepared = " " + prepared + " ";
  for (auto part : model_texts::dangerous_command_parts())
    if (prepared.find(part) != std::string::npos) return true;
  return false;
}

std::optional<confirm_text> approval_for(const ToolCall& call, bool confirm_on, path_probe path_exists) {
  const auto& in = call.input;
  auto text = [](std::string_view ko, std::string_view en) { return std::string(ko_en(ko, en)); };
  const std::string& name = call.name;
  if (name == "delete_path")
    return confirm_text{text("이 파일을 휴지통으로 보낼까요?", "Move this file to the Recycle Bin?"), get_str_arg(in, "path")};
  if (name == "run_command") {
    std::string command = get_str_arg(in, "command");
    if (!is_dangerous_command(command)) return std::nullopt;
    return confirm_text{text("지우거나 제거하는 명령이에요. 실행할까요?", "This command deletes or removes something. Run it?"),
                        command};
  }
  if (!confirm_on) return std::nullopt;
  if (name == "rename_path")
    return confirm_text{text("이름을 바꿀까요?", "Rename this?"),
                        fmt::format("{} → {}", get_str_arg(in, "path"), get_str_arg(in, "new_name"))};
  if (name == "move_path")
    return confirm_text{text("파일을 옮길까요?", "Move this file?"),
                        fmt::format("{} → {}", get_str_arg(in, "path"), get_str_arg(in, "to"))};
  static constexpr std::array<std::string_view, 5> kWriters = {"write_file", "make_xlsx", "make_docx", "make_hwpx",
                                                               "make_pptx"};
  if (std::find(kWriters.begin(), kWriters.end(), name) != kWriters.end()) {
    std::string path = get_str_arg(in, "path");
    if (!path_exists(path)) return std::nullopt;
    return confirm_text{text("이미 있는 파일을 덮어쓸까요?", "Overwrite the existing file?"), path};
  }
  return std::nullopt;
}

}  // namespace corvane
