#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// A native window as the backend names it; 0 is "no window".
using window_handle = std::uint64_t;

enum class ElementKind : std::uint8_t { input, button, check, dropdown, list, cell, link, tab, other };
enum class WindowKind : std::uint8_t { excel, hwp, browser, other };

// The names the model sees in a screen listing.
std::string_view element_kind_name(ElementKind kind);
std::string_view window_kind_name(WindowKind kind);

struct UiElement {
  std::string name;
  std::optional<std::string> value;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t id = 0;
  bool enabled = true;
  ElementKind kind = ElementKind::other;
};

struct ScreenLook {
  std::string image;  // Base64 JPEG
  std::vector<UiElement> elements;
  std::string title;
  WindowKind kind = WindowKind::other;
};

struct WindowInfo {
  std::string title;
  std::string detail;
  window_handle window = 0;
};

struct ClickPoint {
  std::int32_t x = 0, y = 0;
};
using ClickTarget = std::variant<std::uint32_t, ClickPoint>;  // element id or point

enum class ScrollDirection : std::uint8_t { up, down, left, right };

struct FieldValue {
  std::uint32_t id = 0;
  std::string value;
};
struct FieldResult {
  std::string error;
  std::uint32_t id = 0;
  bool ok = false;
};
struct TableCell {
  std::string addr;
  std::string value;
};

// Errors are Korean texts for the model and pass through unchanged.
template <class T>
using control_result = std::expected<T, std::string>;

// The operating system's user-interface automation. Shared by every turn and called from any
// blocking-pool thread, so implementations keep their own state thread-safe.
class ControlBackend {
 public:
  virtual ~ControlBackend() = default;
  virtual control_result<ScreenLook> screen_look(window_handle target, std::uint32_t max_elements) = 0;
  virtual control_result<std::vector<FieldResult>> ui_set_value(window_handle target, std::vector<FieldValue> fields) = 0;
  virtual control_result<void> ui_click(window_handle target, ClickTarget at) = 0;
  virtual control_result<void> ui_type(window_handle target, std::string text) = 0;
  virtual control_result<void> ui_key(window_handle target, std::string keys) = 0;
  virtual control_result<void> ui_scroll(window_handle target, std::optional<std::uint32_t> element,
                                         ScrollDirection direction, std::uint32_t amount) = 0;
  virtual control_result<void> ui_select(window_handle target, std::uint32_t element, std::string item) = 0;
  virtual std::vector<WindowInfo> window_list() = 0;
  virtual control_result<std::string> table_read(window_handle target, std::optional<std::string> range) = 0;
  virtual control_result<std::uint32_t> table_write(window_handle target, std::vector<TableCell> cells) = 0;
};

// The only backend this build has: Linux has no automation layer we drive yet, so every
// operation reports that screen control is unavailable and the window list is empty.
class NoControlBackend final : public ControlBackend {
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
