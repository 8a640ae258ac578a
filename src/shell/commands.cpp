// The shell's own page commands: the island's language, idle flag, shown state and hit area, the
// shortcut's label, start at login, and opening paths and links.
#include <fmt/format.h>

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

}  // namespace

std::vector<fw::command_row> shell_commands() {
  using fw::bool_arg, fw::string_arg, fw::optional;
  return {
      {"log_ui", {string_arg("msg")}, log_ui},
      {"set_lang", {string_arg("lang")}, set_lang},
      {"set_idle", {bool_arg("idle")}, set_idle},
      {"set_shown", {bool_arg("shown")}, set_shown},
      {"set_hit_rect", {optional(fw::custom_arg("rect", check_rect))}, set_hit_rect},
      {"get_shortcut", {}, get_shortcut},
      {"get_autostart", {}, get_autostart},
      {"set_autostart", {bool_arg("on")}, set_autostart},
      {"open_path", {string_arg("path")}, open_path},
      {"open_link", {string_arg("url")}, open_link},
  };
}

}  // namespace corvane
