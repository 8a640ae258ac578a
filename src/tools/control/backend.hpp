#pragma once
#include <string_view>

#include "tools/contract/control.hpp"

namespace corvane {

// The names the model sees in a screen listing.
std::string_view element_kind_name(ElementKind kind);
std::string_view window_kind_name(WindowKind kind);

// The only backend this build has: Linux has no automation layer we drive yet, so every
// operation reports that screen control is unavailable and the window list is empty.
class NoControlBackend : public ControlBackend {
 public:
  control_result<ScreenLook> screen_look(window_handle, std::uint32_t) override;
  control_result<std::vector<FieldResult>> ui_set_value(window_handle, std::vector<FieldValue>) override;
  control_result<void> ui_click(window_handle, ClickTarget) override;
  control_result<void> ui_type(window_handle, std::string) override;
  control_result<void> ui_key(window_handle, std::string) override;
  control_result<void> ui_scroll(window_handle, std::optional<std::uint32_t>, ScrollDirection, std::uint32_t) override;
  control_result<void> ui_select(window_handle, std::uint32_t, std::string) override;
  std::vector<WindowInfo> window_list() override;
  control_result<std::string> table_read(window_handle, std::optional<std::string>) override;
  control_result<std::uint32_t> table_write(window_handle, std::vector<TableCell>) override;
};

}  // namespace corvane
