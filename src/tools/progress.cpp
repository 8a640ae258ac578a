#include "tools/progress.hpp"

#include "tools/contract/summary.hpp"

#include <fmt/format.h>

#include <map>

#include "tools/contract/args.hpp"
#include "base/lang.hpp"

namespace corvane {

namespace {

enum class fill : std::uint8_t { none, path, name, what };

struct label_row {
  std::string_view ko;
  std::string_view en;
  fill placeholder = fill::none;
};

const std::map<std::string_view, label_row, std::less<>> kLabels = {
    {"capture_screen", {"화면 보는 중", "Looking at the screen"}},
    {"open_app", {"{} 여는 중", "Opening {}", fill::name}},
    {"open_path", {"{} 여는 중", "Opening {}", fill::path}},
    {"open_url", {"웹 페이지 여는 중", "Opening a web page"}},
    {"find_files", {"파일 찾는 중", "Finding files"}},
    {"list_dir", {"{} 폴더 보는 중", "Looking in {}", fill::path}},
    {"read_file", {"{} 읽는 중", "Reading {}", fill::path}},
    {"write_file", {"{} 쓰는 중", "Writing {}", fill::path}},
    {"make_xlsx", {"엑셀 표 만드는 중", "Making an Excel sheet"}},
    {"make_docx", {"워드 문서 만드는 중", "Making a Word document"}},
    {"make_hwpx", {"한글 문서 만드는 중", "Making a Hangul document"}},
    {"make_pptx", {"발표 자료 만드는 중", "Making slides"}},
    {"move_path", {"{} 옮기는 중", "Moving {}", fill::path}},
    {"rename_path", {"{} 이름 바꾸는 중", "Renaming {}", fill::path}},
    {"delete_path", {"{} 휴지통으로 보내는 중", "Moving {} to the Recycle Bin", fill::path}},
    {"run_command", {"명령 실행하는 중", "Running a command"}},
    {"set_timer", {"알림 맞추는 중", "Setting a reminder"}},
    {"set_reminder", {"알림 맞추는 중", "Setting a reminder"}},
    {"todo_add", {"할 일 정리하는 중", "Updating to-dos"}},
    {"todo_list", {"할 일 정리하는 중", "Updating to-dos"}},
    {"todo_done", {"할 일 정리하는 중", "Updating to-dos"}},
    {"copy_text", {"복사하는 중", "Copying"}},
    {"paste_text", {"붙여넣는 중", "Pasting"}},
    {"escalate", {"더 깊게 생각하는 중", "Thinking deeper"}},
    {"cant_do", {"{} — 아직 못 해요", "{} — can't do this yet", fill::what}},
    // The screen-control labels exist in Korean only.
    {"screen_look", {"화면 칸 읽는 중", "화면 칸 읽는 중"}},
    {"ui_set_value", {"칸 채우는 중", "칸 채우는 중"}},
    {"ui_type", {"칸 채우는 중", "칸 채우는 중"}},
    {"table_write", {"칸 채우는 중", "칸 채우는 중"}},
    {"ui_click", {"화면 조종하는 중", "화면 조종하는 중"}},
    {"ui_key", {"화면 조종하는 중", "화면 조종하는 중"}},
    {"ui_scroll", {"화면 조종하는 중", "화면 조종하는 중"}},
    {"ui_select", {"화면 조종하는 중", "화면 조종하는 중"}},
    {"window_list", {"창 고르는 중", "창 고르는 중"}},
    {"window_target", {"창 고르는 중", "창 고르는 중"}},
    {"table_read", {"표 읽는 중", "표 읽는 중"}},
};

}  // namespace

std::string tool_progress_label(const ToolCall& call) {
  auto it = kLabels.find(call.name);
  if (it == kLabels.end()) return call.name;
  const label_row& row = it->second;
  std::string_view form = ko_en(row.ko, row.en);
  switch (row.placeholder) {
    case fill::none: return std::string(form);
    case fill::path: return fmt::format(fmt::runtime(form), file_label(get_str_arg(call.input, "path")));
    case fill::name: return fmt::format(fmt::runtime(form), get_str_arg(call.input, "name"));
    case fill::what: return fmt::format(fmt::runtime(form), get_str_arg(call.input, "what"));
  }
  return call.name;
}

}  // namespace corvane
