// Which session this is, found once at start-up, and the one place that sends each facility that
// works differently on X11 and on Wayland down its session's way.
#include "platform/session.hpp"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/linux/paths.hpp"
#include "platform/linux/portal/remote_desktop.hpp"
#include "platform/linux/portal/screenshot.hpp"
#include "platform/linux/wayland/clipboard_watch.hpp"
#include "platform/linux/wayland/paste_keys.hpp"
#include "platform/linux/wayland/registry.hpp"
#include "platform/linux/wayland/screencopy.hpp"

namespace corvane::platform {

namespace {

bool set_and_not_empty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// GDK_BACKEND is a list ("x11", "wayland,x11", "*"); only a list that leaves Wayland out
// forces X11.
bool x11_only(const char* backends) {
  if (!backends || !*backends) return false;
  std::string_view list(backends);
  return list.find("wayland") == std::string_view::npos && list.find('*') == std::string_view::npos;
}

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* facts = static_cast<session_facts*>(data);
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) facts->layer_shell = true;
  if (std::strcmp(interface, "zwlr_screencopy_manager_v1") == 0) facts->screencopy = true;
}
const wl_registry_listener registry_listener{on_global, wayland::ignore_global_remove};

// How long the window manager may take to hand the focus back after the island let it go: a few
// frames as a rule, seconds on a loaded machine, where a shorter wait would leave a paste that
// could have gone through on the clipboard.
constexpr auto focus_back_wait = std::chrono::seconds(5);

std::mutex cover_lock;
GrabCover island_cover;

// A compositor's picture holds the island too; it cannot leave one window out as the X11 grab
// does, so the island leaves the screen for the grab.
template <typename Grab>
auto without_island(Grab grab) {
  GrabCover cover;
  {
    std::lock_guard hold(cover_lock);
    cover = island_cover;
  }
  const std::optional<DesktopPoint> place = cover.place ? cover.place() : std::nullopt;
  if (cover.hide) cover.hide();
  auto grabbed = grab(place);
  if (cover.show) cover.show();
  return grabbed;
}

// How long a paste waits for its window to read the text; an app that takes none is not waited
// for longer. Through the portal the read is all that tells a paste from keys that reached no
// window, so it is given longer: a busy desktop can take seconds from the keys to the read, and
// a pasted text told of as not pasted sends the user looking for what is already there.
constexpr std::chrono::milliseconds paste_read_deadline{1500};
constexpr std::chrono::milliseconds portal_read_deadline{5000};

// GNOME's compositor reads each new clipboard text once as it is made, to keep it after the app
// that copied it ends. That read is no paste: on a loaded machine it can come after the keys and
// pass for one, so a paste waits for it (as long) before it counts reads.
constexpr std::chrono::milliseconds keeper_read_wait{5000};

const session_facts& facts_found() {
  static const session_facts facts = read_session_facts();
  return facts;
}

}  // namespace

session_kind choose_session(const session_facts& facts) {
  if (facts.x11_forced || !facts.wayland_display) return session_kind::x11;
  return facts.layer_shell ? session_kind::wayland_layer_shell : session_kind::xwayland;
}

session_facts read_session_facts() {
  session_facts facts;
  facts.x11_forced = x11_only(std::getenv("GDK_BACKEND"));
  // Without WAYLAND_DISPLAY libwayland would try "wayland-0" on its own; a session that names
  // no compositor is an X11 session whatever sockets happen to lie around.
  if (facts.x11_forced || !set_and_not_empty("WAYLAND_DISPLAY")) return facts;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return facts;
  facts.wayland_display = true;
  if (wl_registry* registry = wl_display_get_registry(display)) {
    wl_registry_add_listener(registry, &registry_listener, &facts);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return facts;
}

session_kind current_session() {
  static const session_kind kind = choose_session(facts_found());
  return kind;
}

std::string_view session_name(session_kind kind) {
  switch (kind) {
    case session_kind::wayland_layer_shell: return "Wayland (layer shell)";
    case session_kind::xwayland: return "XWayland";
    case session_kind::x11: break;
  }
  return "X11";
}

const char* gdk_backend(session_kind kind) {
  return kind == session_kind::wayland_layer_shell ? "wayland" : "x11";
}

void set_grab_cover(GrabCover cover) {
  std::lock_guard hold(cover_lock);
  island_cover = std::move(cover);
}

std::expected<ScreenPixels, GrabError> grab_monitor_under_pointer(std::uint64_t leave_out) {
  // The desktop's own picture, where the compositor lets no client copy the screen (GNOME, KDE).
  const auto through_portal = [](std::optional<DesktopPoint>) { return portal::grab_desktop(x11::monitor_under_pointer()); };
  switch (current_session()) {
    case session_kind::x11: break;
    // A rootless XWayland holds no picture of the Wayland windows: the compositor gives it.
    case session_kind::wayland_layer_shell:
      if (facts_found().screencopy) return without_island(wayland::grab_output);
      return without_island(through_portal);
    case session_kind::xwayland: return without_island(through_portal);
  }
  return x11::grab_monitor(leave_out);
}

PasteKeys paste_keys(std::uint64_t window, std::chrono::milliseconds settle) {
  if (current_session() == session_kind::x11) return x11::paste_into_window(window, settle);
  std::this_thread::sleep_for(settle);
  if (current_session() == session_kind::xwayland && x11::manager_keeps_copies())
    wayland::wait_own_copy_read(wayland::own_copy_reads_at_copy(), keeper_read_wait);
  const auto reads = wayland::own_copy_reads();
  // The compositor's virtual keyboard types into the focused window, whatever it is.
  auto typed = current_session() == session_kind::wayland_layer_shell ? wayland::type_paste_shortcut()
                                                                       : PasteKeys::unavailable;
  // The portal types into whatever has the focus: on GNOME that is the island until the window
  // manager has handed the focus back, and keys sent before would land in the island.
  if (typed == PasteKeys::unavailable && current_session() == session_kind::xwayland &&
      !x11::focus_left_own_windows(focus_back_wait))
    return PasteKeys::focus_elsewhere;
  // Where it offers none (KDE), and on GNOME, where synthetic X keys would reach only X11 windows
  // and the window the user works in is most likely a Wayland one, the desktop's remote-desktop
  // portal types; without it nothing is typed, and the answer says the text waits on the
  // clipboard.
  const bool through_portal = typed == PasteKeys::unavailable;
  if (through_portal) typed = portal::type_paste_shortcut();
  // The keys only ask the window to read the clipboard; answering before it has would let a copy
  // made right after the paste be what it pastes. The portal types wherever the desktop has the
  // keyboard and does not say where (GNOME tells a client nothing of its Wayland windows, nor
  // whether any has the keyboard): a copy of ours that no window read was pasted nowhere, most
  // likely because no window had the keyboard.
  if (typed == PasteKeys::sent &&
      !wayland::wait_own_copy_read(reads, through_portal ? portal_read_deadline : paste_read_deadline) &&
      through_portal && wayland::own_copy_held())
    return PasteKeys::not_taken;
  return typed;
}

std::expected<void, ClipboardError> copy_to_clipboard(std::string text, std::chrono::milliseconds wait) {
  // A Wayland client may set the clipboard only with a recent input event of its own; data
  // control sets it whenever asked.
  if (current_session() == session_kind::wayland_layer_shell && wayland::set_clipboard_text(text)) return {};
  return gtk::copy_to_clipboard(std::move(text), wait);
}

std::unique_ptr<watch_handle> start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change,
                                                    std::size_t text_cap) {
  // A Wayland client hears of other clients' copies only while it has the keyboard focus.
  if (current_session() == session_kind::wayland_layer_shell)
    if (auto watch = wayland::start_data_control_watch(on_change, text_cap)) return watch;
  return gtk::start_clipboard_watch(std::move(on_change), text_cap);
}

}  // namespace corvane::platform
