// The page's 34 commands: names, argument specs, where each runs, and the shell's own bodies.
// Commands of subsystems still being built answer with a clear "not available yet" text.
#include <fmt/format.h>

#include "agent/tool_commands.hpp"
#include "shell/island.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "shell/shell.hpp"
#include "shell/shell_args.hpp"
#include "shell/state.hpp"
#include "platform/opener.hpp"

namespace corvane {

namespace {

using framework::app_handle;
using framework::reply;
using nlohmann::json;
namespace fw = framework;

std::string not_available(std::string_view command) {
  return fmt::format("{} ({})", ko_en("아직 쓸 수 없는 기능이에요", "This isn't available yet"), command);
}

fw::sync_body unavailable_sync(std::string name) {
  return [name](const json&, const app_handle&) -> reply { return std::unexpected(not_available(name)); };
}

fw::async_body unavailable_async(std::string name) {
  return [name](json, app_handle) -> asio::awaitable<reply> { co_return std::unexpected(not_available(name)); };
}

template <class T>
std::shared_ptr<T> state_of(const app_handle& app) {
  return app.state<T>();
}

reply state_missing() { return std::unexpected(std::string("state not managed")); }

reply log_ui(const json& a, const app_handle&) {
  log_line(fmt::format("ui: {}", a.at("msg").get_ref<const std::string&>()));
  return nullptr;
}

reply set_lang(const json& a, const app_handle&) {
  ui_english.store(lang_is_english(a.at("lang").get_ref<const std::string&>()), std::memory_order_relaxed);
  return nullptr;
}

// WebKitGTK has no memory-usage target to switch at run time: the flag is kept, once noted.
reply set_idle(const json& a, const app_handle& app) {
  if (!island_window(app)) return nullptr;
  island_idle.store(a.at("idle").get<bool>(), std::memory_order_relaxed);
  static std::once_flag told;
  std::call_once(told, [] { log_fixed("set_idle: 이 웹 보기는 메모리 목표를 바꿀 수 없어서 기록만 해요"); });
  return nullptr;
}

reply set_shown(const json& a, const app_handle& app) {
  auto hover = state_of<SharedHoverState>(app);
  if (!hover) return state_missing();
  const bool shown = a.at("shown").get<bool>();
  hover->update([shown](hover::page_view& s) {
    s.shown = shown;
    if (!shown) s.rect.reset();
  });
  return nullptr;
}

// The framework decodes the rect here, once, and hands the body [x, y, w, h] (or no rect).
std::expected<json, std::string> check_rect(const json& v) {
  auto r = decode_hit_rect(&v);
  if (!r) return std::unexpected(r.error());
  if (!*r) return nullptr;
  return json::array({(*r)->x, (*r)->y, (*r)->w, (*r)->h});
}

reply set_hit_rect(const json& a, const app_handle& app) {
  auto hover = state_of<SharedHoverState>(app);
  if (!hover) return state_missing();
  std::optional<hover::css_rect> rect;
  if (auto it = a.find("rect"); it != a.end() && it->is_array())
    rect = hover::css_rect{(*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>(),
                           (*it)[3].get<double>()};
  hover->update([rect](hover::page_view& s) { s.rect = rect; });
  return nullptr;
}

reply get_shortcut(const json&, const app_handle& app) {
  auto name = state_of<ShortcutName>(app);
  return name ? json(name->copy()) : json("");
}

reply get_autostart(const json&, const app_handle& app) {
  auto on = app.autostart_enabled();
  return on ? *on : false;
}

reply set_autostart(const json& a, const app_handle& app) {
  const bool on = a.at("on").get<bool>();
  if (auto done = app.set_autostart(on); !done)
    return std::unexpected(fmt::format("설정을 못 바꿨어요: {}", done.error()));
  auto now = app.autostart_enabled();
  return now ? *now : on;
}

reply open_path(const json& a, const app_handle&) {
  const auto& path = a.at("path").get_ref<const std::string&>();
  // A NUL would cut the path short on its way to the system: refuse it rather than open another file.
  if (path.empty() || path.find('\0') != std::string::npos)
    return std::unexpected(std::string(ko_en("열 수 없는 경로예요", "That path can't be opened")));
  auto opened = platform::open_path(path);
  if (!opened) return std::unexpected(opened.error());
  return nullptr;
}

reply open_link(const json& a, const app_handle&) {
  const auto& url = a.at("url").get_ref<const std::string&>();
  if (!link_allowed(url)) return std::unexpected(std::string("열 수 없는 주소예요"));
  auto opened = platform::open_address(url);
  if (!opened) return std::unexpected(opened.error());
  return nullptr;
}

// Without the agent state nothing can be pending or running: both then reply null, as they do
// when nothing waits.
reply answer_confirm_cmd(const json& a, const app_handle& app) {
  if (auto agent = state_of<AgentState>(app))
    answer_confirm(*agent, a.at("id").get_ref<const std::string&>(), a.at("ok").get<bool>());
  return nullptr;
}

reply stop_job_cmd(const json&, const app_handle& app) {
  if (auto agent = state_of<AgentState>(app)) {
    framework::app_handle sink = app;
    stop_job(*agent, &sink);
  }
  return nullptr;
}

}  // namespace

void register_commands(fw::command_table& t) {
  using fw::bool_arg, fw::string_arg, fw::number_arg, fw::integer_arg, fw::string_list_arg, fw::optional;
  // Shell bodies.
  t.add_sync("log_ui", {string_arg("msg")}, log_ui);
  t.add_sync("set_lang", {string_arg("lang")}, set_lang);
  t.add_sync("set_idle", {bool_arg("idle")}, set_idle);
  t.add_sync("set_shown", {bool_arg("shown")}, set_shown);
  t.add_sync("set_hit_rect", {optional(fw::custom_arg("rect", check_rect))}, set_hit_rect);
  t.add_sync("get_shortcut", {}, get_shortcut);
  t.add_sync("get_autostart", {}, get_autostart);
  t.add_sync("set_autostart", {bool_arg("on")}, set_autostart);
  t.add_sync("open_path", {string_arg("path")}, open_path);
  t.add_sync("open_link", {string_arg("url")}, open_link);
  t.add_sync("stop_job", {}, stop_job_cmd);
  t.add_sync("answer_confirm", {string_arg("id"), bool_arg("ok")}, answer_confirm_cmd);

  // Agent sessions and providers.
  t.add_async("ask",
              {string_arg("text"), bool_arg("screen"), string_list_arg("files"), optional(bool_arg("confirmOn")),
               optional(number_arg("krwRate"))},
              unavailable_async("ask"));
  t.add_async("reset_chat", {}, unavailable_async("reset_chat"));
  t.add_async("set_provider", {string_arg("provider")}, unavailable_async("set_provider"));
  t.add_sync("get_connection", {}, unavailable_sync("get_connection"));
  t.add_async("recheck_cc", {}, unavailable_async("recheck_cc"));
  t.add_async("recheck_codex", {}, unavailable_async("recheck_codex"));
  t.add_sync("connect_cc", {}, unavailable_sync("connect_cc"));
  t.add_sync("connect_codex", {}, unavailable_sync("connect_codex"));
  t.add_sync("set_api_key", {string_arg("key")}, unavailable_sync("set_api_key"));
  t.add_sync("clear_api_key", {}, unavailable_sync("clear_api_key"));

  // Desktop services.
  t.add_sync("list_reminders", {}, unavailable_sync("list_reminders"));
  t.add_sync("cancel_reminder", {string_arg("id")}, unavailable_sync("cancel_reminder"));
  t.add_sync("extend_reminder", {string_arg("id"), number_arg("minutes")}, unavailable_sync("extend_reminder"));
  t.add_sync("list_todos", {}, unavailable_sync("list_todos"));
  t.add_sync("toggle_todo", {string_arg("id")}, unavailable_sync("toggle_todo"));
  t.add_sync("remove_todo", {string_arg("id")}, unavailable_sync("remove_todo"));
  t.add_sync("get_trace_roots", {}, unavailable_sync("get_trace_roots"));
  t.add_async("scan_trace", {}, unavailable_async("scan_trace"));
  t.add_async("media_now", {}, unavailable_async("media_now"));
  t.add_async("media_control", {string_arg("action")}, unavailable_async("media_control"));
  t.add_async("media_lyrics",
              {string_arg("title"), string_arg("artist"), string_arg("album"), integer_arg("durMs")},
              unavailable_async("media_lyrics"));
  t.add_async("check_update", {}, unavailable_async("check_update"));
}

}  // namespace corvane
