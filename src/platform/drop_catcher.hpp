#pragma once
// The drop catcher: an invisible window that the hover watcher lays over the island's top zone
// while files are dragged up to it, so the drop lands in the application even where the
// island itself lets the mouse through.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

// A drag with files over the catcher. x and y are the pointer in physical pixels relative to
// the island's client area.
struct file_drop {
  enum class kind { enter, drop, leave };
  kind what = kind::enter;
  std::vector<std::string> paths;  // local file paths in the order the source lists them
  std::int32_t x = 0, y = 0;
};

using file_drop_fn = std::function<void(const file_drop&)>;

// Every member runs on the UI thread only.
class drop_catcher {
 public:
  virtual ~drop_catcher() = default;
  // Physical screen pixels; shows the catcher above every other window without taking focus.
  virtual void show(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  virtual void hide() = 0;
  // The catcher's own native window id (for tests and the log).
  virtual std::uint64_t native() const = 0;
};

// Creates the hidden catcher for the island window (native id). on_drop runs on the UI thread
// for every drag that carries at least one local file; a drag without files reports nothing.
// Every reported enter is followed by a leave or a drop; the drop reads the addresses again and
// has no paths when none can be read any more.
std::expected<std::unique_ptr<drop_catcher>, std::string> create_drop_catcher(std::uint64_t island,
                                                                              file_drop_fn on_drop);

}  // namespace corvane::platform
