// The desktop calls of the tools, one per run, for the sway test to check from outside:
//   desktop_probe grab FILE   grabs the screen as the capture tool does, into a binary PPM
//   desktop_probe paste       types the paste shortcut as the paste tool does
#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/paste_keys.hpp"
#include "platform/screen.hpp"

namespace {

int grab(const char* path) {
  auto grabbed = corvane::platform::grab_monitor_under_pointer(0);
  if (!grabbed) {
    std::fprintf(stderr, "grab failed: %d\n", static_cast<int>(grabbed.error()));
    return 1;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", grabbed->width, grabbed->height);
  std::fwrite(grabbed->rgb.data(), 1, grabbed->rgb.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

int paste() {
  auto sent = corvane::platform::paste_into_focused(std::chrono::milliseconds(0));
  if (sent == corvane::platform::PasteKeys::sent) return 0;
  std::fprintf(stderr, "paste keys not sent: %d\n", static_cast<int>(sent));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "grab" && argc == 3) return grab(argv[2]);
  if (what == "paste" && argc == 2) return paste();
  return 2;
}
