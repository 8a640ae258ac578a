#include "tools/control/backend.hpp"

#include <array>

namespace corvane {

namespace {
constexpr std::array<std::string_view, 9> kElementKindNames = {"입력칸", "버튼", "체크", "드롭다운", "목록",
                                                               "셀",     "링크", "탭",   "칸"};
constexpr std::array<std::string_view, 4> kWindowKindNames = {"Excel", "Hwp", "Browser", "Other"};
constexpr std::string_view kUnavailable = "화면 조종은 Windows에서만 돼요.";
}  // namespace

std::string_view element_kind_name(ElementKind kind) { return kElementKindNames.at(static_cast<std::size_t>(kind)); }
std::string_view window_kind_name(WindowKind kind) { return kWindowKindNames.at(static_cast<std::size_t>(kind)); }

control_result<ScreenLook> NoControlBackend::screen_look(window_handle, std::uint32_t) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<std::vector<FieldResult>> NoControlBackend::ui_set_value(window_handle, std::vector<FieldValue>) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<void> NoControlBackend::ui_click(window_handle, ClickTarget) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<void> NoControlBackend::ui_type(window_handle, std::string) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<void> NoControlBackend::ui_key(window_handle, std::string) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<void> NoControlBackend::ui_scroll(window_handle, std::optional<std::uint32_t>, ScrollDirection,
                                                 std::uint32_t) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<void> NoControlBackend::ui_select(window_handle, std::uint32_t, std::string) {
  return std::unexpected(std::string(kUnavailable));
}
std::vector<WindowInfo> NoControlBackend::window_list() { return {}; }
control_result<std::string> NoControlBackend::table_read(window_handle, std::optional<std::string>) {
  return std::unexpected(std::string(kUnavailable));
}
control_result<std::uint32_t> NoControlBackend::table_write(window_handle, std::vector<TableCell>) {
  return std::unexpected(std::string(kUnavailable));
}

}  // namespace corvane
