#include "platform/terminal.hpp"

#include <fmt/format.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "base/lang.hpp"
#include "platform/process.hpp"

namespace corvane::platform {
namespace {

// The desktop's default terminal through GIO, where x-terminal-emulator is missing. GIO leaves
// the terminal's process to us, put in a process group of its own as spawn puts every child, so
// it is watched and reaped as one that spawn started.
std::expected<child_process, std::string> launch_with_gio(const std::filesystem::path& script) {
  gchar* quoted = g_shell_quote(script.c_str());
  GError* error = nullptr;
  GAppInfo* info = g_app_info_create_from_commandline(quoted, "Corvane", G_APP_INFO_CREATE_NEEDS_TERMINAL, &error);
  g_free(quoted);
  GPid pid = 0;
  if (info && G_IS_DESKTOP_APP_INFO(info)) {
    g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(info), nullptr, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        [](gpointer) { ::setpgid(0, 0); }, nullptr,
        [](GDesktopAppInfo*, GPid started, gpointer data) { *static_cast<GPid*>(data) = started; }, &pid, &error);
  }
  if (info) g_object_unref(info);
  if (error) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  if (pid <= 0) return std::unexpected(std::string("no terminal process was started"));
  return child_process::adopt(pid);
}

// How long a terminal has to fail at its start before it counts as open.
constexpr int early_ms = 2000;

// The terminal's exit code when it ended within its first moments, else none.
std::optional<int> early_exit(child_process& child) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(early_ms);
  for (;;) {
    if (auto code = child.try_wait()) return code;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Without a pidfd the end is only noticed by asking now and then.
    pollfd exited{child.exit_fd(), POLLIN, 0};
    const int wait = static_cast<int>(std::min<long long>(left.count(), 50));
    if (child.exit_fd() >= 0) ::poll(&exited, 1, wait);
    else std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
}

}  // namespace

std::expected<void, std::string> open_terminal(const std::filesystem::path& script) {
  auto child = [&]() -> std::expected<child_process, std::string> {
    auto terminal = find_on_path("x-terminal-emulator");
    if (!terminal) return launch_with_gio(script);
    SpawnOptions options;
    options.argv = {*terminal, "-e", script.string()};
    options.pipe_stdout = options.pipe_stderr = false;
    return spawn(options);
  }();
  if (!child) return std::unexpected(child.error());
  // A terminal that cannot run here (no display it can use, a broken alternative) ends at once
  // with a failure: that is no window, and the user must hear so rather than wait for one.
  // Ending with 0 is a terminal that handed the window to its server.
  if (auto code = early_exit(*child); code && *code != 0)
    return std::unexpected(fmt::format(fmt::runtime(ko_en("터미널이 열리자마자 꺼졌어요 (코드 {})",
                                                           "the terminal closed as soon as it started (code {})")),
                                       *code));
  // The window lives as long as the user keeps it; a waiter reaps it when it closes.
  std::thread([c = std::move(*child)]() mutable { c.wait(); }).detach();
  return {};
}

}  // namespace corvane::platform
