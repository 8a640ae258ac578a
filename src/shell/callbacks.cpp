#include <fmt/format.h>

#include <utility>

#include "shell/island.hpp"
#include "base/event_names.hpp"
#include "base/foreground.hpp"
#include "base/lang.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/startup_trace.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/session.hpp"
#include "shell/shell.hpp"
#include "shell/shortcut.hpp"
#include "shell/state.hpp"

namespace corvane {

namespace {

// Whether a toggle now opens the island: what the page last said it shows. A folded island can
// still show a pill or a card (an answer that came while folded): a toggle opens that one too.
// A toggle the page has not answered yet says more: the page makes that fold (or opening) before
// it hears the next one, whatever it last reported. A busy machine can give the page no time to
// report a fold before the next launch, which taken for a fold again would let go of the keys
// typed after it.
bool island_opening(const framework::app_handle& app) {
  if (auto judge = app.state<ToggleJudge>())
    if (const auto next = judge->update([](hover::toggle_judge& j) { return j.next_opens(); })) return *next;
  auto hover = app.state<SharedHoverState>();
  if (!hover) return true;
  const auto view = hover->copy();
  return !view.shown || view.folded;
}

// The keyboard is asked for before the page hears the toggle, so keys typed from the press on
// reach the island rather than the window the user was in. Only a toggle that opens the island
// asks: one that folds gives the keyboard back at once, and a focus asked for then could reach
// the island after the fold had let go of it, leaving the folded island gathering keys.
// The page answers the toggle with what it then shows (see toggle_answered), which mends a
// judgement made on a report of the page's that was still on its way.
void toggle(const framework::app_handle& app, const platform::handover& launch = {}) {
  auto island = island_window(app);
  if (!island) {
    emit_event(app, event_names::toggle, nullptr);
    return;
  }
  const bool opening = island_opening(app);
  if (auto hover = app.state<SharedHoverState>(); hover && opening)
    hover->update([](hover::page_view& s) { ++s.openings; });
  if (opening) {
    take_island_keyboard(app, *island, launch);
  } else {
    // A focus asked for by an opening just before goes with the fold.
    release_island_keyboard(app, *island);
    (void)island->end_launch_feedback(launch.startup_id);
    // The page may open all the same (its fold still unreported, a capsule it shows): what is
    // typed after the shortcut waits for its answer, which then gives the island the keyboard.
    app.keep_keys_held();
  }
  auto judge = app.state<ToggleJudge>();
  const auto n = judge ? judge->update([opening](hover::toggle_judge& j) { return j.judged(opening); }) : 0;
  // A toggle the page never answers can then be told from a key that never came.
  log_fixed(fmt::format("섬 {} ({}번째 토글)", opening ? "열기" : "접기", n));
  emit_event(app, event_names::toggle, n);
}

// A press of the toggle shortcut, from a key grab or the desktop's portal.
void toggle_from_shortcut(const framework::app_handle& app) {
  if (auto island = island_window(app)) set_island_catches_mouse_now(*island, true);
  toggle(app);
}

// Only what the desktop says it bound is announced; the page hears a change that comes after
// it asked.
void announce_portal_shortcut(const framework::app_handle& app, const std::string& trigger) {
  log_line(trigger.empty() ? std::string("열기 단축키: 없음 (데스크톱이 포털 단축키를 풀었어요)")
                           : fmt::format("열기 단축키: {} (데스크톱 포털)", trigger));
  if (auto name = app.state<ShortcutName>()) name->set(trigger);
  emit_event(app, event_names::shortcut, trigger);
}

}  // namespace

void on_second_instance(const framework::app_handle& app, platform::handover launch) {
  // The desktop's Escape binding while a confirmation waits folded: no toggle.
  if (launch.args.size() == 1 && launch.args.front() == "--answer-no") {
    escape_launched(app);
    return;
  }
  log_line("이미 켜져 있어서 떠 있는 섬을 불러요");
  // Unless the desktop's portal bound a shortcut of ours, the key the user binds to `corvane` is
  // the way to the island, so it brings the keyboard along as the shortcut does, on X11 too.
  toggle(app, launch);
}

// Under XWayland the window first catches up with the page: folded a moment ago, it may still
// be the open island's managed window, which would take the focus and then, mapped again over
// the bar for the fold, hand it straight back to the window the user was in.
void take_island_keyboard(const framework::app_handle& app, const framework::window& island,
                          const platform::handover& launch) {
  if (platform::current_session() == platform::session_kind::xwayland)
    if (auto region = app.state<SurfaceRegion>())
      if (auto fit = region->copy()) fit();
  (void)island.focus_for_launch(launch.activation_token, launch.startup_id);
  // A paste goes to the window the user came from. The hover watcher learns of a window the
  // user clicked into only at its next poll, by when the island may have the keyboard: a click
  // and the shortcut at once would paste into the window used before.
  if (const auto from = island.keyboard_taken_from(); from != 0) last_foreground_window.store(from);
}

void release_island_keyboard(const framework::app_handle& app, const framework::window& island) {
  if (auto judge = app.state<ToggleJudge>()) judge->update([](hover::toggle_judge& j) { j.released(); });
  // The window the user last worked in, as the hover watcher saw it, where the island took the
  // keyboard without asking (a click the window manager gave it for).
  if (platform::current_session() == platform::session_kind::x11)
    if (const auto user = last_foreground_window.load(); user != 0) (void)island.keyboard_back_to(user);
  (void)island.release_keyboard();
}

namespace {

hover::toggle_judge::mend mend_toggle(const framework::app_handle& app, std::uint64_t n, bool shown, bool folded,
                                      bool released) {
  auto judge = app.state<ToggleJudge>();
  if (!judge) return hover::toggle_judge::mend::none;
  const auto mend = judge->update([&](hover::toggle_judge& j) { return j.answered(n, shown, folded); });
  if (mend == hover::toggle_judge::mend::none) return mend;
  auto island = island_window(app);
  if (!island) return mend;
  if (mend == hover::toggle_judge::mend::release_keyboard) {
    // Let go twice at once, the window could be mapped again before its first letting go is done.
    if (!released) release_island_keyboard(app, *island);
    return mend;
  }
  // An opening all the same, for the hover watcher too.
  if (auto hover = app.state<SharedHoverState>()) hover->update([](hover::page_view& s) { ++s.openings; });
  take_island_keyboard(app, *island);
  return mend;
}

}  // namespace

void toggle_answered(const framework::app_handle& app, std::uint64_t n, bool shown, bool folded, bool released) {
  const auto mend = mend_toggle(app, n, shown, folded, released);
  // The keys typed after a shortcut taken for a fold go once the keyboard is where the answer
  // puts it.
  app.let_held_keys_go();
  // Said, so a key that went astray can be told from a judgement the page belied.
  if (mend != hover::toggle_judge::mend::none)
    log_fixed(fmt::format("{}번째 토글: 페이지가 {} 키보드를 {}", n,
                          mend == hover::toggle_judge::mend::take_keyboard ? "열어서" : "접어서",
                          mend == hover::toggle_judge::mend::take_keyboard ? "받아요" : "놓아요"));
}

void on_toggle_shortcut(const framework::app_handle& app, const framework::shortcut& keys, bool pressed) {
  if (escape_pressed(app, keys, pressed)) return;
  if (!match_shortcut(keys.modifiers, keys.key)) return;
  if (!pressed) return;
  toggle_from_shortcut(app);
}

void bind_toggle_through_portal(const framework::app_handle& app) {
  if (platform::current_session() == platform::session_kind::x11) return;
  app.run_on_ui([app] {
    auto portal = app.state<PortalShortcut>();
    if (!portal || std::exchange(portal->asked, true)) return;
    const auto& wish = shortcut_candidates().front();
    platform::portal_shortcut shortcut{"toggle",
                                       std::string(ko_en("Corvane 섬 열고 닫기", "Open or close the Corvane island")),
                                       std::string(wish.portal_trigger)};
    platform::portal_shortcut_events events{
        [app](const std::string& trigger) { announce_portal_shortcut(app, trigger); },
        [](const std::string& why) { log_line("데스크톱 포털로 열기 단축키를 못 잡았어요: " + why); },
        [app] { toggle_from_shortcut(app); }};
    portal->session = platform::bind_portal_shortcut(app_identifier, std::move(shortcut), std::move(events));
    // The portal's callbacks end with the loop, before the state that holds them goes.
    app.on_exit([portal] { portal->session.reset(); });
  });
}

void log_window_drag_drop(const framework::window& window, const framework::window_event& event) {
  using kind = framework::window_event::kind;
  std::string what;
  switch (event.what) {
    case kind::drag_enter: what = fmt::format("enter ({}개)", event.paths.size()); break;
    case kind::drag_drop: what = fmt::format("drop ({}개)", event.paths.size()); break;
    case kind::drag_leave: what = "leave"; break;
    default: return;
  }
  log_line(fmt::format("drag {} on {}", what, window.label()));
}

// The keyboard can reach the folded island all the same: a focus asked for by an opening that
// the window manager carries out after the fold, a press on a card that opens nothing. It goes
// back at once, or what is typed next would wait in the folded page for a later question. The
// keyboard that comes for an opening the page has not heard of yet stays.
void keep_keyboard_off_fold(const framework::window& window, const framework::window_event& event) {
  if (window.label() != island_label || event.what != framework::window_event::kind::focused) return;
  const auto found = framework::app_of(window);
  if (!found) return;
  const auto app = *found;
  // After the window has taken the focus in: let go of sooner, a plain X11 window would still
  // count as not holding it and keep it.
  app.run_on_ui([app] {
    auto hover = app.state<SharedHoverState>();
    auto judge = app.state<ToggleJudge>();
    auto island = island_window(app);
    if (!hover || !island || hover::keeps_keyboard(hover->copy())) return;
    if (judge && judge->update([](hover::toggle_judge& j) { return j.opening_pending(); })) return;
    // With the pointer on the folded island, a press may have brought it: the page may be opening
    // for that press (a card's Ask), and a keyboard handed back now would come again only after
    // the letters typed meanwhile reached the window below. The page's next report settles it.
    if (hover->update([](hover::page_view& s) { return s.keyboard_owed = s.pointed; })) return;
    log_line("접힌 섬에 온 키보드를 돌려줘요");
    release_island_keyboard(app, *island);
  });
}

std::string island_keyboard_line(bool gained, double monotonic) {
  return fmt::format("{} (monotonic {:.3f} ms)", gained ? "섬이 키보드를 받았어요" : "섬이 키보드를 놓았어요", monotonic);
}

void log_island_keyboard(const framework::window& window, const framework::window_event& event) {
  using kind = framework::window_event::kind;
  if (window.label() != island_label || (event.what != kind::focused && event.what != kind::unfocused)) return;
  // Read when the window system reports it, so a user's log and the benchmark can line keys
  // typed up with the moment the island could take them.
  log_fixed(island_keyboard_line(event.what == kind::focused, monotonic_ms()));
}

}  // namespace corvane
