#include "platform/terminal.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/process.hpp"

namespace corvane::platform {
namespace {

std::optional<std::string> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // Relative entries would look in whatever the working folder is.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::expected<void, std::string> open_with_gio(const std::filesystem::path& script) {
  gchar* quoted = g_shell_quote(script.c_str());
  GError* error = nullptr;
  GAppInfo* info = g_app_info_create_from_commandline(quoted, "Corvane", G_APP_INFO_CREATE_NEEDS_TERMINAL, &error);
  g_free(quoted);
  if (info) {
    g_app_info_launch(info, nullptr, nullptr, &error);
    g_object_unref(info);
  }
  if (error) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> open_terminal(const std::filesystem::path& script) {
  if (auto terminal = find_on_path("x-terminal-emulator")) {
    SpawnOptions options;
    options.argv = {*terminal, "-e", script.string()};
    options.pipe_stdout = options.pipe_stderr = false;
    auto child = spawn(options);
    if (!child) return std::unexpected(child.error());
    // The window lives as long as the user keeps it; a waiter reaps it when it closes.
    std::thread([c = std::move(*child)]() mutable { c.wait(); }).detach();
    return {};
  }
  return open_with_gio(script);
}

}  // namespace corvane::platform
