// Grabs the screen the way the capture tool does and writes it as a binary PPM to argv[1], so
// the sway test can hold it against grim's picture of the same screen.
#include <cstdio>

#include "platform/screen.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto grabbed = corvane::platform::grab_monitor_under_pointer(0);
  if (!grabbed) {
    std::fprintf(stderr, "grab failed: %d\n", static_cast<int>(grabbed.error()));
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", grabbed->width, grabbed->height);
  std::fwrite(grabbed->rgb.data(), 1, grabbed->rgb.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
