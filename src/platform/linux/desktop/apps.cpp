#include "platform/apps.hpp"

#include <fmt/format.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxDepth = 4;

struct key_file_free {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct strv_free {
  void operator()(gchar** v) const { g_strfreev(v); }
};

void add_unique(std::vector<std::string>& names, std::string name) {
  if (name.empty() || std::ranges::find(names, name) != names.end()) return;
  names.push_back(std::move(name));
}

}  // namespace

std::optional<desktop_app> read_desktop_entry(std::string_view contents, std::string target) {
  std::unique_ptr<GKeyFile, key_file_free> keys(g_key_file_new());
  // Every translation is kept: the user may name the app in a language other than the session's.
  if (!g_key_file_load_from_data(keys.get(), contents.data(), contents.size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    return std::nullopt;
  // GIO's own reading decides whether it is an application at all: not hidden, of type
  // Application, TryExec and Exec programs installed.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys.get());
  if (info == nullptr) return std::nullopt;
  const bool shown = g_app_info_should_show(G_APP_INFO(info));
  g_object_unref(info);
  if (!shown) return std::nullopt;
  // Hidden is how an entry is deleted (an uninstalled app, or one the user removed by shadowing
  // it in their own folder); should_show only honours NoDisplay.
  if (g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
    return std::nullopt;

  desktop_app app;
  app.target = std::move(target);
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  if (gchar* name = g_key_file_get_string(keys.get(), group, "Name", nullptr)) {
    add_unique(app.names, name);
    g_free(name);
  }
  std::unique_ptr<gchar*, strv_free> all(g_key_file_get_keys(keys.get(), group, nullptr, nullptr));
  for (gchar** key = all.get(); key && *key; ++key) {
    if (!std::string_view(*key).starts_with("Name[")) continue;
    if (gchar* name = g_key_file_get_string(keys.get(), group, *key, nullptr)) {
      add_unique(app.names, name);
      g_free(name);
    }
  }
  if (app.names.empty()) return std::nullopt;
  std::unique_ptr<gchar*, strv_free> categories(
      g_key_file_get_string_list(keys.get(), group, "Categories", nullptr, nullptr));
  for (gchar** c = categories.get(); c && *c; ++c)
    if (**c != '\0') app.categories.emplace_back(*c);  // "A;;B" lists an empty one
  return app;
}

namespace {

std::optional<desktop_app> read_entry(const fs::path& file) {
  gchar* contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr)) return std::nullopt;
  auto app = read_desktop_entry(std::string_view(contents, size), file.string());
  g_free(contents);
  return app;
}

// Desktop ids: the path below the applications folder with "/" turned into "-".
void scan_folder(const fs::path& root, const fs::path& folder, int depth, std::set<std::string>& seen,
                 std::vector<desktop_app>& out) {
  if (depth > kMaxDepth) return;
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  std::ranges::sort(entries, {}, [](const fs::directory_entry& e) { return e.path().filename(); });
  for (const auto& entry : entries) {
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      scan_folder(root, entry.path(), depth + 1, seen, out);
      continue;
    }
    if (entry.path().extension() != ".desktop") continue;
    std::string id = entry.path().lexically_relative(root).string();
    std::ranges::replace(id, '/', '-');
    if (!seen.insert(id).second) continue;  // an earlier folder's entry overrides this one
    if (auto app = read_entry(entry.path())) out.push_back(std::move(*app));
  }
}

struct counterpart {
  std::vector<std::string_view> needs;  // every one of these categories
  std::vector<std::string_view> not_with;
  std::string_view default_for;         // a file type whose default program wins; empty: none
};

// The freedesktop categories that name what each program is. The screen clipper has none: no
// category marks a screenshot tool.
std::optional<counterpart> counterpart_of(system_program which) {
  switch (which) {
    case system_program::calculator: return counterpart{{"Calculator"}, {}, {}};
    case system_program::text_editor: return counterpart{{"TextEditor"}, {}, "text/plain"};
    case system_program::paint: return counterpart{{"RasterGraphics"}, {"Viewer"}, {}};
    case system_program::file_manager: return counterpart{{"FileManager"}, {}, "inode/directory"};
    case system_program::task_manager: return counterpart{{"System", "Monitor"}, {}, {}};
    case system_program::settings: return counterpart{{"DesktopSettings"}, {}, {}};
    case system_program::screen_clip: return std::nullopt;
    case system_program::command_prompt: return counterpart{{"TerminalEmulator"}, {}, {}};
  }
  return std::nullopt;
}

std::string default_program_file(std::string_view type) {
  std::string text(type);
  GAppInfo* app = g_app_info_get_default_for_type(text.c_str(), FALSE);
  if (app == nullptr) return {};
  std::string file;
  if (G_IS_DESKTOP_APP_INFO(app))
    if (const char* name = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))) file = name;
  g_object_unref(app);
  return file;
}

std::string exit_reason(int status) {
  if (WIFSIGNALED(status)) return fmt::format("프로그램이 시작하자마자 멈췄어요 (신호 {})", WTERMSIG(status));
  return fmt::format("프로그램이 시작하자마자 끝났어요 (코드 {})", WEXITSTATUS(status));
}

// Reaps the started program whenever it ends and reports how it ended if that happens within
// the watch. One waiting thread per running program; it ends with the program.
std::expected<void, std::string> watch_start(GPid pid, std::chrono::milliseconds watch) {
  auto ended = std::make_shared<std::promise<int>>();
  auto status = ended->get_future();
  std::thread([pid, ended] {
    int code = 0;
    while (waitpid(pid, &code, 0) < 0) {
      if (errno == EINTR) continue;
      code = 0;  // reaped elsewhere: nothing to report
      break;
    }
    ended->set_value(code);
  }).detach();
  if (status.wait_for(watch) != std::future_status::ready) return {};
  const int code = status.get();
  if (WIFEXITED(code) && WEXITSTATUS(code) == 0) return {};  // handed over to a running instance
  return std::unexpected(exit_reason(code));
}

// An app that starts itself when asked over D-Bus: the answer to that request is the launch's
// outcome. Waited for on a main context of this thread's own, so the UI thread is not involved.
std::expected<void, std::string> activate(GDesktopAppInfo* info) {
  struct answer {
    bool done = false;
    bool ok = false;
    GError* error = nullptr;
  } got;
  GMainContext* own = g_main_context_new();
  g_main_context_push_thread_default(own);
  g_app_info_launch_uris_async(
      G_APP_INFO(info), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* got = static_cast<answer*>(data);
        got->ok = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &got->error);
        got->done = true;
      },
      &got);
  while (!got.done) g_main_context_iteration(own, TRUE);
  g_main_context_pop_thread_default(own);
  g_main_context_unref(own);
  if (got.ok) return {};
  std::string reason = got.error && got.error->message ? got.error->message : "activation failed";
  if (got.error) g_error_free(got.error);
  return std::unexpected(std::move(reason));
}

}  // namespace

std::vector<fs::path> application_folders() {
  std::vector<fs::path> bases;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && *data_home == '/') {
    bases.emplace_back(data_home);
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    bases.push_back(fs::path(home) / ".local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    auto colon = list.find(':');
    auto one = list.substr(0, colon);
    if (one.starts_with('/')) bases.emplace_back(one);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  std::vector<fs::path> folders;
  for (auto& base : bases) {
    auto folder = base / "applications";
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<desktop_app> installed_apps(std::span<const fs::path> folders) {
  std::vector<desktop_app> out;
  std::set<std::string> seen;
  for (const auto& folder : folders) scan_folder(folder, folder, 0, seen, out);
  return out;
}

std::optional<std::size_t> system_program_app(system_program which, std::span<const desktop_app> apps) {
  auto wanted = counterpart_of(which);
  if (!wanted) return std::nullopt;
  auto has = [](const desktop_app& app, std::string_view category) {
    return std::ranges::find(app.categories, category) != app.categories.end();
  };
  std::vector<std::size_t> fits;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const auto& app = apps[i];
    if (std::ranges::all_of(wanted->needs, [&](auto c) { return has(app, c); }) &&
        std::ranges::none_of(wanted->not_with, [&](auto c) { return has(app, c); }))
      fits.push_back(i);
  }
  if (fits.empty()) return std::nullopt;
  if (!wanted->default_for.empty()) {
    const std::string preferred = default_program_file(wanted->default_for);
    for (std::size_t i : fits)
      if (!preferred.empty() && apps[i].target == preferred) return i;
  }
  return *std::ranges::min_element(fits, {}, [&](std::size_t i) { return apps[i].names.front().size(); });
}

std::expected<void, std::string> launch_target(const std::string& target, std::chrono::milliseconds watch) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(target.c_str());
  if (info == nullptr) return std::unexpected(fmt::format("앱 정보를 읽지 못했어요 ({})", target));
  if (g_desktop_app_info_get_boolean(info, "DBusActivatable")) {
    auto activated = activate(info);
    g_object_unref(info);
    return activated;
  }
  GPid pid = 0;
  GError* error = nullptr;
  // Not reaped by GLib, so the watch below can see how the program ended.
  const bool started = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
      nullptr, [](GDesktopAppInfo*, GPid started_pid, gpointer out) { *static_cast<GPid*>(out) = started_pid; }, &pid,
      &error);
  g_object_unref(info);
  if (!started) {
    std::string reason = error && error->message ? error->message : "launch failed";
    if (error) g_error_free(error);
    return std::unexpected(std::move(reason));
  }
  if (pid <= 0) return {};  // the launcher started no process of its own
  return watch_start(pid, watch);
}

}  // namespace corvane::platform
