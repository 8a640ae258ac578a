// Global shortcuts through keybinder, which grabs the key on the X root window.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <keybinder.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "framework/core.hpp"
#include "base/log.hpp"

namespace corvane::framework {
namespace {

// UI Events code → X keysym name; nothing for keys the app never binds.
std::optional<std::string> keysym_name(std::string_view code) {
  if (code == "Space") return "space";
  if (code == "Enter") return "Return";
  if (code == "Escape" || code == "Tab") return std::string(code);
  if (code.size() == 4 && code.starts_with("Key") && std::isupper(static_cast<unsigned char>(code[3])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(code[3]))));
  if (code.size() == 6 && code.starts_with("Digit") && std::isdigit(static_cast<unsigned char>(code[5])))
    return std::string(1, code[5]);
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' &&
      std::all_of(code.begin() + 1, code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return std::string(code);
  return std::nullopt;
}

std::optional<std::string> accelerator(const shortcut& keys) {
  auto key = keysym_name(keys.key);
  if (!key) return std::nullopt;
  std::string accel;
  if (keys.modifiers & shortcut::control) accel += "<Ctrl>";
  if (keys.modifiers & shortcut::alt) accel += "<Alt>";
  if (keys.modifiers & shortcut::shift) accel += "<Shift>";
  if (keys.modifiers & shortcut::super) accel += "<Super>";
  return accel + *key;
}

struct binding {
  std::weak_ptr<detail::app_core> app;
  shortcut keys;
};

// keybinder grabs its keys with the keyboard left running: a hand quick after the shortcut has
// its next keys delivered wherever the focus was before the handler could move it (to the window
// the user left, or to nothing on a display without a window manager), and the island opens with
// them lost. So each grab is taken again in the same combinations with the keyboard held
// (GrabModeSync, which replaces the same client's grab): from the press on the server keeps what
// is typed until the handler has moved the focus, then hands it on in order. The hold for a
// window manager never outlasts held_for, whatever it does; the hold a handler asked for until
// its own later word, answer_for; it ends with the process in any case.
constexpr guint held_for_ms = 400;
constexpr guint answer_for_ms = 1500;

struct keyboard_hold {
  std::vector<std::pair<shortcut, std::string>> grabs;  // with the keysym's name
  std::vector<KeyCode> keys;  // the keycodes grabbed with the keyboard held
  bool held = false;           // the server holds the keyboard since a press
  bool in_handler = false;     // a shortcut's handler runs
  bool waiting = false;        // for the focus a window manager was asked to move
  bool for_handler = false;    // for the handler's word that the keys may go
  guint timer = 0;
};
keyboard_hold hold;  // UI thread only

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

void let_keys_go() {
  hold.held = hold.waiting = hold.for_handler = false;
  if (hold.timer) g_source_remove(std::exchange(hold.timer, 0));
  if (Display* x = x_display()) {
    XAllowEvents(x, AsyncKeyboard, CurrentTime);
    XFlush(x);
  }
}

// The keys go at the latest `ms` from now, whatever is still awaited.
void hold_at_most(guint ms) {
  if (hold.timer) g_source_remove(hold.timer);
  hold.timer = g_timeout_add(ms, +[](gpointer) -> gboolean {
    hold.timer = 0;
    let_keys_go();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The lock keys' modifiers, which keybinder grabs every combination of as well.
std::array<unsigned, 8> lock_combinations(Display* x) {
  unsigned num = 0, scroll = 0;
  if (XModifierKeymap* map = XGetModifierMapping(x)) {
    const KeyCode num_lock = XKeysymToKeycode(x, XK_Num_Lock), scroll_lock = XKeysymToKeycode(x, XK_Scroll_Lock);
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
        if (code != 0 && code == num_lock) num = 1u << mod;
        if (code != 0 && code == scroll_lock) scroll = 1u << mod;
      }
    XFreeModifiermap(map);
  }
  std::array<unsigned, 8> out{};
  for (unsigned i = 0; i < out.size(); ++i)
    out[i] = ((i & 1) ? num : 0) | ((i & 2) ? unsigned(LockMask) : 0) | ((i & 4) ? scroll : 0);
  return out;
}

unsigned x_modifiers(const shortcut& keys) {
  unsigned mods = 0;
  if (keys.modifiers & shortcut::control) mods |= ControlMask;
  if (keys.modifiers & shortcut::alt) mods |= Mod1Mask;
  if (keys.modifiers & shortcut::shift) mods |= ShiftMask;
  if (keys.modifiers & shortcut::super) mods |= Mod4Mask;
  return mods;
}

void grab_holding_keyboard(const shortcut& keys, const std::string& key_name, bool grab) {
  Display* x = x_display();
  if (!x) return;
  const KeySym sym = XStringToKeysym(key_name.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x, sym);
  if (code == 0) return;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  const Window root = DefaultRootWindow(x);
  for (unsigned locks : lock_combinations(x)) {
    if (grab)
      XGrabKey(x, code, x_modifiers(keys) | locks, root, False, GrabModeAsync, GrabModeSync);
    else
      XUngrabKey(x, code, x_modifiers(keys) | locks, root);
  }
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) log_line("단축키: 키보드를 잡아 두는 잡기를 못 했어요 (" + key_name + ")");
  if (grab && std::find(hold.keys.begin(), hold.keys.end(), code) == hold.keys.end()) hold.keys.push_back(code);
}

// keybinder takes its grabs again when the keymap changes (a layout switched, a key pressed on
// another keyboard than the last one, the first key of a synthetic one), letting go of them all
// first: a shortcut pressed just then would reach the window the user is in, and the island
// would not open. The server is held from before keybinder lets go until ours are taken again,
// with the keyboard held, after it.
bool server_held = false;

void before_keybinder_regrabs(GdkKeymap*, gpointer) {
  Display* x = x_display();
  if (hold.grabs.empty() || !x) return;
  XGrabServer(x);
  server_held = true;
}

void after_keybinder_regrabs(GdkKeymap*, gpointer) {
  for (const auto& [keys, name] : hold.grabs) grab_holding_keyboard(keys, name, true);
  Display* x = x_display();
  if (!std::exchange(server_held, false) || !x) return;
  XUngrabServer(x);
  XFlush(x);
}

void hold_keyboard_on(const shortcut& keys, const std::string& name) {
  grab_holding_keyboard(keys, name, true);
  hold.grabs.emplace_back(keys, name);
}

void stop_holding_keyboard_on(const shortcut& keys, const std::string& name) {
  grab_holding_keyboard(keys, name, false);
  std::erase_if(hold.grabs, [&](const auto& g) { return g.first == keys; });
}

// Every press of a held grab lets the keyboard go once its handler is done with it, a press
// keybinder matched to no binding too, so no press leaves the keyboard held. A hold its handler
// kept has a time limit of its own.
GdkFilterReturn watch_held_presses(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const auto* e = static_cast<XEvent*>(xevent);
  if (e->type != KeyPress || std::find(hold.keys.begin(), hold.keys.end(), e->xkey.keycode) == hold.keys.end())
    return GDK_FILTER_CONTINUE;
  g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer) -> gboolean {
    if (!hold.timer) let_keys_go();
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
  return GDK_FILTER_CONTINUE;
}

void watch_held_presses_once() {
  static bool watching = false;
  if (std::exchange(watching, true)) return;
  if (GdkWindow* root = gdk_get_default_root_window()) gdk_window_add_filter(root, watch_held_presses, nullptr);
}

bool has_window_manager() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

void on_key(const char*, void* data) {
  auto* bound = static_cast<binding*>(data);
  auto app = bound->app.lock();
  if (!app || !app->plugins.on_shortcut) {
    let_keys_go();
    return;
  }
  hold.held = true;
  hold.in_handler = true;
  app->plugins.on_shortcut(app_handle(app), bound->keys, true);
  hold.in_handler = false;
  // Without a window manager the focus has been set already, on this same connection: what the
  // server kept reaches it. With one, it moves once the window manager has done so.
  if (!has_window_manager()) hold.waiting = false;
  if (!hold.waiting && !hold.for_handler) {
    let_keys_go();
    return;
  }
  hold_at_most(hold.for_handler ? answer_for_ms : held_for_ms);
}

}  // namespace

void detail::watch_keymap_around_keybinder(const std::function<void()>& init_keybinder) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  if (keymap) g_signal_connect(keymap, "keys-changed", G_CALLBACK(before_keybinder_regrabs), nullptr);
  init_keybinder();
  if (keymap) g_signal_connect_after(keymap, "keys-changed", G_CALLBACK(after_keybinder_regrabs), nullptr);
}

void detail::keyboard_move_asked() {
  if (hold.held) hold.waiting = true;
}

void detail::keyboard_moved() {
  if (!std::exchange(hold.waiting, false)) return;
  if (!hold.for_handler) let_keys_go();
}

void app_handle::keep_keys_held() const {
  if (hold.in_handler && hold.held) hold.for_handler = true;
}

void app_handle::let_held_keys_go() const {
  if (!std::exchange(hold.for_handler, false) || !hold.held) return;
  // A focus the handler asked for since still moves first, in a window manager's own time.
  if (hold.waiting)
    hold_at_most(held_for_ms);
  else
    let_keys_go();
}

std::expected<void, std::string> app_handle::register_shortcut(const shortcut& keys) const {
  if (!core_->plugins.on_shortcut) return std::unexpected(std::string("global shortcuts are not enabled"));
  auto accel = accelerator(keys);
  if (!accel) return std::unexpected("unknown key " + keys.key);
  // keybinder grabs keys on the X root window; a Wayland display has none.
  if (!keybinder_supported()) return std::unexpected(std::string("this display has no global key grabs"));
  // The binding lives as long as the process: keybinder may still hold it after an unbind.
  auto* bound = new binding{core_, keys};
  if (!keybinder_bind_full(accel->c_str(), on_key, bound, nullptr)) {
    delete bound;
    return std::unexpected("the key combination " + *accel + " is already taken by another program");
  }
  watch_held_presses_once();
  hold_keyboard_on(keys, *keysym_name(keys.key));
  core_->shortcuts.push_back(keys);
  return {};
}

void app_handle::unregister_shortcut(const shortcut& keys) const {
  auto accel = accelerator(keys);
  if (!accel) return;
  keybinder_unbind_all(accel->c_str());
  stop_holding_keyboard_on(keys, *keysym_name(keys.key));
  std::erase(core_->shortcuts, keys);
}

}  // namespace corvane::framework
