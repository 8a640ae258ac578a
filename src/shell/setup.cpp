#include <fmt/format.h>

#include "agent/state.hpp"
#include "shell/first_run.hpp"
#include "shell/island.hpp"
#include "base/event_names.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/startup_trace.hpp"
#include "platform/screen.hpp"
#include "platform/session.hpp"
#include "shell/placement.hpp"
#include "shell/services.hpp"
#include "shell/shell.hpp"
#include "shell/shortcut.hpp"
#include "shell/state.hpp"

namespace corvane {

namespace {

void register_toggle_shortcut(const framework::app_handle& app) {
  // A grab through XWayland sees only keys typed into X11 windows, and Alt+Space is GNOME's own
  // window-menu key: on Wayland no shortcut is announced that could not work. The desktop's
  // shortcut portal, where there is one, is asked once the page has said its language and only
  // what it binds is announced then; until then the user binds the command `corvane` in the
  // desktop's keyboard settings, and a second launch toggles the island.
  if (platform::current_session() != platform::session_kind::x11) {
    log_line("열기 단축키: 없음 (Wayland: 데스크톱 키보드 설정에서 corvane 명령에 키를 지정하세요)");
    if (auto name = app.state<ShortcutName>()) name->set(std::string());
    return;
  }
  std::string_view chosen;
  for (const auto& c : shortcut_candidates()) {
    auto done = app.register_shortcut(framework::shortcut{c.modifiers, std::string(c.key)});
    if (done) {
      chosen = c.label;
      break;
    }
    log_line(fmt::format("{} 단축키는 다른 프로그램이 쓰는 중: {}", c.label, done.error()));
  }
  log_line(fmt::format("열기 단축키: {}", chosen.empty() ? std::string_view("없음") : chosen));
  if (auto name = app.state<ShortcutName>()) name->set(std::string(chosen));
}

void emit_file_drop(const framework::app_handle& app, const platform::file_drop& d) {
  static constexpr const char* kinds[] = {"enter", "drop", "leave"};
  const char* kind = kinds[static_cast<int>(d.what)];
  if (d.what == platform::file_drop::kind::enter)
    log_fixed(fmt::format("파일이 섬 위로 들어옴 ({}개)", d.paths.size()));
  else if (d.what == platform::file_drop::kind::drop)
    log_fixed(fmt::format("파일 받음 ({}개)", d.paths.size()));
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& p : d.paths) paths.push_back(p);
  emit_event(app, event_names::filedrop, {{"kind", kind}, {"paths", std::move(paths)}, {"x", d.x}, {"y", d.y}});
}

void create_drop_catcher(const framework::app_handle& app, std::uint64_t island) {
  if (drop_catcher_slot()) return;
  auto made = platform::create_drop_catcher(island, [app](const platform::file_drop& d) { emit_file_drop(app, d); });
  if (!made) {
    log_fixed(fmt::format("파일 받는 창을 못 만들었어요: {}", made.error()));
    return;
  }
  log_fixed("파일 받기 준비 끝");
  fill_drop_catcher_slot(std::move(*made));
}

// Step 2: placed, click-through, out of our captures, the catcher and the status watchers, then
// shown. Only the monitor query, the placing and the showing can fail start-up.
std::expected<void, std::string> prepare_island(const framework::app_handle& app) {
  auto island = island_window(app);
  if (!island) return {};
  auto monitor = island->primary_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  if (*monitor) {
    const auto& m = **monitor;
    const auto spot = island_placement(
        {m.geometry.x, m.geometry.y, m.geometry.width, m.geometry.height, m.scale_factor});
    if (auto placed = island->set_position(spot.x, spot.y); !placed) return std::unexpected(placed.error());
  }
  set_island_catches_mouse_now(*island, false);
  // Where the compositor or the desktop takes the picture (a layer surface; XWayland on GNOME),
  // Corvane's own captures see the screen without the island: it draws nothing while they grab.
  platform::set_grab_cover({
      .hide = [island = *island] { (void)island.set_page_drawn(false); },
      .show = [island = *island] { (void)island.set_page_drawn(true); },
      .place = [island = *island]() -> std::optional<platform::DesktopPoint> {
        auto monitor = island.current_monitor();
        if (!monitor || !*monitor) return std::nullopt;
        const auto& [area, scale] = **monitor;
        return platform::DesktopPoint{static_cast<int>(area.x / scale), static_cast<int>(area.y / scale)};
      },
  });
  if (auto native = island->native_handle(); native && *native != 0) {
    if (auto agent = app.state<AgentState>()) agent->island_window.store(*native, std::memory_order_release);
    log_fixed("화면 캡처 제외: Corvane의 화면 보기에서만 섬을 빼요 (다른 캡처 프로그램에는 보여요)");
    create_drop_catcher(app, *native);
    services::start_status_watchers(app);
  } else if (island->is_layer_surface()) {
    // A layer surface takes its drops itself and has no X11 window to hand around.
    services::start_status_watchers(app);
  }
  return island->show();
}

std::expected<void, std::string> set_up(const framework::app_handle& app) {
  log_line(fmt::format("화면 세션: {}", platform::session_name(platform::current_session())));
  register_toggle_shortcut(app);
  clean_up_escape(app);
  startup_mark("setup: shortcut registered");
  if (auto ready = prepare_island(app); !ready) return ready;
  startup_mark("setup: island placed");
  if (auto dir = app_data_dir()) first_run_autostart(*dir, [&app] { return app.set_autostart(true); });
  services::start_login_probes(app);
  services::start_tool_pipe_server(app);
  startup_mark("setup: autostart, login probes, tool pipe");
  if (auto dir = app_data_dir())
    if (auto loaded = services::load_stores(app, *dir); !loaded) return loaded;
  startup_mark("setup: stores loaded");
  services::start_media_watcher(app);
  startup_mark("setup: media watcher");
  return start_hover_watcher(app);
}

}  // namespace

// A step that cannot go on ends the start like any other failed start, in the same words.
std::expected<void, std::string> setup_app(const framework::app_handle& app) {
  auto done = set_up(app);
  if (!done) return std::unexpected("Corvane를 시작하지 못했어요: " + done.error());
  return done;
}

}  // namespace corvane
