#pragma once
// What a turn carries for screen control: the automation interface the control tools drive and
// the one job a turn may run. The bodies live in tools/control.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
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

enum class JobEndReason : std::uint8_t { StepLimit, TimeLimit, Stuck, Stopped };

inline constexpr std::uint32_t kControlStepLimit = 60;
inline constexpr std::chrono::seconds kControlTimeLimit{600};
inline constexpr std::uint8_t kControlStuckRun = 3;

// One screen-control job: at most one per turn, kept in the turn's job slot.
struct ControlJob {
  std::string failing_key;
  std::uint8_t failure_run = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::map<std::uint32_t, UiElement> elements;
  window_handle target_window = 0;
  std::uint32_t steps = 0;
  std::optional<JobEndReason> end_reason;
};

// Shared by AgentState and the running turn. The lock is held only to read or update the job,
// never across a backend call, a wait or an event.
struct JobSlot {
  std::mutex lock;
  std::optional<ControlJob> job;
};

}  // namespace corvane
