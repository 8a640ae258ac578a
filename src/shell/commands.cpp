// The shell's own page commands: the island's language, idle flag, shown state and hit area, the
// shortcut's label, start at login, opening paths and links, and the attach button's file dialog.
#include <asio/associated_executor.hpp>
#include <atomic>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/use_awaitable.hpp>
#include <filesystem>
#include <fmt/format.h>

#include "shell/island.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "shell/shell.hpp"
#include "shell/shell_args.hpp"
#include "shell/state.hpp"
#include "platform/file_chooser.hpp"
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

reply set_lang(const json& a, const app_handle& app) {
  ui_english.store(lang_is_english(a.at("lang").get_ref<const std::string&>()), std::memory_order_relaxed);
  bind_toggle_through_portal(app);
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

bool flag(const json& a, const char* name, bool otherwise) {
  const auto said = a.find(name);
  return said != a.end() && said->is_boolean() ? said->get<bool>() : otherwise;
}

reply set_shown(const json& a, const app_handle& app) {
  auto hover = state_of<SharedHoverState>(app);
  if (!hover) return state_missing();
  const bool shown = a.at("shown").get<bool>();
  // Whether the island is folded, pill or not; a page that does not say is folded when nothing shows.
  const bool folded = flag(a, "folded", !shown);
  const bool typing = folded && flag(a, "typing", false);
  hover::page_view was, now;
  hover->update([&](hover::page_view& s) {
    was = s;
    s.shown = shown;
    s.folded = folded;
    s.typing = typing;
    if (!shown) s.rect.reset();
    s.keyboard_owed = false;
    if (!folded) s.pointed = false;
    now = s;
  });
  auto island = island_window(app);
  auto judge = state_of<ToggleJudge>(app);
  // A folded island has nothing to type into: the keyboard a second launch gave it goes back at
  // once, so no window is left without it, and nothing typed meanwhile waits in the folded page.
  // So does the keyboard a press on the folded island brought, where the press opened nothing.
  // Not when a launch judged since this fold opens the island again: the keyboard it took, and
  // the keys typed after it, are that opening's (the page answers it itself).
  const bool reopening = judge && judge->update([](hover::toggle_judge& j) { return j.opening_pending(); });
  const bool owed = was.keyboard_owed && !hover::keeps_keyboard(now);
  const bool released =
      island && !reopening && (hover::keeps_keyboard(was) || owed) && !hover::keeps_keyboard(now);
  if (owed && released) log_line("접힌 섬에 온 키보드를 돌려줘요");
  if (released) release_island_keyboard(app, *island);
  // The user opened the island, or a field of a folded card, with a press (a card's Ask, a reply):
  // the window manager gives the folded island no keyboard for that, so it is asked for.
  if (island && hover::keeps_keyboard(now) && flag(a, "keyboard", false)) {
    // The press that opened it (a card's Ask) is no press outside the island that would fold it
    // again, whatever the hover watcher's next poll finds where it was.
    if (was.folded && !now.folded) hover->update([](hover::page_view& s) { ++s.openings; });
    take_island_keyboard(app, *island);
  }
  if (auto n = a.find("toggle"); n != a.end() && n->is_number_integer())
    toggle_answered(app, n->get<std::uint64_t>(), shown, folded, released);
  // An opening still on its way to the page keeps the focus it asked for.
  const bool opening = judge && judge->update([](hover::toggle_judge& j) { return j.opening_pending(); });
  if (island) (void)island->set_press_takes_keyboard(hover::keeps_keyboard(now) || opening);
  // A question waiting for the user's answer while the island is folded.
  hold_escape_for_question(app, folded && flag(a, "asking", false));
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

// The page asks once it listens for later changes: from here on a new label reaches it as an event.
reply get_shortcut(const json&, const app_handle& app) {
  auto name = state_of<ShortcutName>(app);
  const std::string label = name ? name->copy() : std::string();
  log_line(fmt::format("페이지가 열기 단축키를 물음: {}", label.empty() ? "없음" : label));
  return label;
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

// Shows the open dialog on the UI thread and resumes the command on its own executor with the
// choice. Not a coroutine, so the handler can wait in the dialog's callback.
auto choose_file_on_ui(const app_handle& app, std::string title) {
  using choice = std::optional<std::string>;
  auto initiate = [app](auto handler, std::string title) {
    auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
    using waiting_t = std::pair<decltype(handler), decltype(guard)>;
    auto waiting = std::make_shared<waiting_t>(std::move(handler), std::move(guard));
    auto finish = [waiting](choice chosen) {
      auto home = waiting->second.get_executor();
      asio::dispatch(home, [waiting, chosen = std::move(chosen)]() mutable {
        std::move(waiting->first)(std::move(chosen));
        waiting->second.reset();
      });
    };
    if (!app.run_on_ui([title = std::move(title), finish] { platform::choose_file(title, finish); }))
      finish(std::nullopt);
  };
  return asio::async_initiate<const asio::use_awaitable_t<>, void(choice)>(std::move(initiate), asio::use_awaitable,
                                                                          std::move(title));
}

// The web view's own file input hands the page a name only, and a question reads its
// attachment from the full path: the shell's dialog gives both. One dialog at a time; a second
// press while it is open answers nothing.
std::atomic<bool> picking{false};

asio::awaitable<reply> pick_file(json, app_handle app) {
  if (picking.exchange(true)) co_return nullptr;
  std::string title(ko_en("첨부할 파일 고르기", "Choose a file to attach"));
  auto chosen = co_await choose_file_on_ui(app, std::move(title));
  picking.store(false);
  if (!chosen) co_return nullptr;
  const std::string name = std::filesystem::path(*chosen).filename().string();
  co_return json{{"name", name}, {"path", *chosen}};
}

}  // namespace

std::vector<fw::command_row> shell_commands() {
  using fw::bool_arg, fw::string_arg, fw::optional;
  return {
      {"log_ui", {string_arg("msg")}, log_ui},
      {"set_lang", {string_arg("lang")}, set_lang},
      {"set_idle", {bool_arg("idle")}, set_idle},
      {"set_shown",
       {bool_arg("shown"), optional(bool_arg("folded")), optional(bool_arg("typing")), optional(bool_arg("keyboard")),
        optional(fw::count_arg("toggle")), optional(bool_arg("asking"))},
       set_shown},
      {"set_hit_rect", {optional(fw::custom_arg("rect", check_rect))}, set_hit_rect},
      {"get_shortcut", {}, get_shortcut},
      {"get_autostart", {}, get_autostart},
      {"set_autostart", {bool_arg("on")}, set_autostart},
      {"open_path", {string_arg("path")}, open_path},
      {"open_link", {string_arg("url")}, open_link},
      {"pick_file", {}, fw::async_body(pick_file)},
  };
}

}  // namespace corvane
