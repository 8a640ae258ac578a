// The desktop shell on the real framework with a tiny test page: what the window tests start.
// It logs the island's window id once set-up is done, so the test can find the window.
#include <brotli/encode.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>

#include "framework/builder.hpp"
#include "platform/screen.hpp"
#include "shell/island.hpp"
#include "base/log.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "agent/state.hpp"
#include "tools/bodies/clipboard.hpp"

namespace {

using namespace corvane;

std::vector<uint8_t> packed(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/shell/island_page/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string raw = s.str();
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 64);
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(),
                        reinterpret_cast<const uint8_t*>(raw.data()), &size, out.data());
  out.resize(size);
  return out;
}

AppContext harness_context() {
  static const std::vector<uint8_t> html = packed("index.html"), js = packed("island.js");
  static const std::array<AssetEntry, 2> entries{{{"/index.html", html}, {"/island.js", js}}};
  WindowSettings window;
  window.label = "island";
  window.page = "index.html";
  window.title = "Corvane";
  window.width = 1180;
  window.height = 520;
  return AppContext{"Corvane", "0.0.0-test", "kr.corvane.app", "island window test", window, AssetTable(entries)};
}

}  // namespace

// With CORVANE_HARNESS_GRAB=FILE the harness grabs the screen as the capture tool does once
// FILE.go appears, writes the picture to FILE as a binary PPM and logs "harness: grabbed".
void grab_on_request() {
  const char* path = std::getenv("CORVANE_HARNESS_GRAB");
  if (!path) return;
  std::thread([out = std::string(path)] {
    while (!std::filesystem::exists(out + ".go")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto grabbed = platform::grab_monitor_under_pointer(0);
    if (!grabbed) {
      log_fixed(fmt::format("harness: grab failed {}", static_cast<int>(grabbed.error())));
      return;
    }
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << grabbed->width << " " << grabbed->height << "\n255\n";
    file.write(reinterpret_cast<const char*>(grabbed->rgb.data()), static_cast<std::streamsize>(grabbed->rgb.size()));
    file.close();
    log_fixed("harness: grabbed");
  }).detach();
}

// With CORVANE_HARNESS_PASTE=FILE, each time FILE.go appears the harness pastes its first line as
// the paste tool does (through the clipboard calls set-up installed), removes it and logs
// "harness: paste → " with the tool's answer. A second line is copied as the copy tool does the
// moment the paste has answered, as an agent's next call would.
void paste_on_request() {
  const char* path = std::getenv("CORVANE_HARNESS_PASTE");
  if (!path) return;
  std::thread([go = std::string(path) + ".go"] {
    for (;;) {
      if (!std::filesystem::exists(go)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      std::ifstream in(go);
      std::string text, then_copy;
      std::getline(in, text);
      const bool copies = static_cast<bool>(std::getline(in, then_copy));
      in.close();
      std::filesystem::remove(go);
      const ClipboardCalls* calls = installed_clipboard();
      if (!calls) {
        log_fixed("harness: paste → no clipboard");
        continue;
      }
      auto answer = paste_text_blocking(text, 0, *calls);
      if (copies) (void)copy_text_blocking(then_copy, *calls);
      log_fixed(fmt::format("harness: paste → {} {}", answer ? "ok" : "error", answer ? *answer : answer.error()));
    }
  }).detach();
}

int main() {
  framework::builder b;
  b.single_instance(on_second_instance).opener().autostart({}).global_shortcuts(on_toggle_shortcut);
  b.manage(std::make_shared<SharedHoverState>());
  b.manage(std::make_shared<ToggleJudge>());
  b.manage(std::make_shared<ShortcutName>());
  b.manage(std::make_shared<AgentState>());
  b.on_window_event(log_window_drag_drop);
  b.on_window_event(log_island_keyboard);
  b.commands(page_commands());
  b.setup([](const framework::app_handle& app) -> std::expected<void, std::string> {
    auto done = setup_app(app);
    if (done)
      if (auto w = island_window(app))
        if (auto xid = w->native_handle()) log_fixed(fmt::format("harness: island {}", *xid));
    if (done) {
      grab_on_request();
      paste_on_request();
    }
    return done;
  });
  auto app = std::move(b).build(harness_context());
  if (!app) {
    log_fixed("Corvane를 시작하지 못했어요: " + app.error());
    return 1;
  }
  return app->run();
}
