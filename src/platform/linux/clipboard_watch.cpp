// The CLIPBOARD selection through GTK: XFixes tells of each new owner; the targets and the text
// are asked for asynchronously, so the UI thread never waits on another client.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

#include "platform/clipboard_watch.hpp"
#include "platform/linux/wayland/clipboard_watch.hpp"
#include "platform/session.hpp"

namespace corvane::platform {
namespace {

// Password managers (KeePassXC, KDE's own) offer this target with the value "secret".
constexpr const char* password_hint = "x-kde-passwordManagerHint";

struct clipboard_watch final : watch_handle {
  GtkClipboard* clipboard = nullptr;
  gulong handler = 0;
  std::function<void(const clipboard_offer&)> on_change;
  // Bumped on each change and when the watch ends: an answer for an older change is dropped.
  std::shared_ptr<std::uint64_t> generation = std::make_shared<std::uint64_t>(0);

  ~clipboard_watch() override {
    if (handler) g_signal_handler_disconnect(clipboard, handler);
    ++*generation;
  }
};

struct request {
  clipboard_watch* watch;
  std::shared_ptr<std::uint64_t> generation;
  std::uint64_t expected;
  clipboard_offer offer;
  bool live() const { return *generation == expected; }
};

// Whether this process's GDK owns the selection: the owner window is one of ours. GDK wraps
// other clients' windows it hears of as foreign windows, so being known is not enough.
bool owned_here(GtkClipboard* clipboard) {
  GdkDisplay* display = gtk_clipboard_get_display(clipboard);
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Window owner = XGetSelectionOwner(x, gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  if (owner == None) return false;
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, owner);
  return window && gdk_window_get_window_type(window) != GDK_WINDOW_FOREIGN;
}

void finish(request* r) {
  if (r->live()) r->watch->on_change(r->offer);
  delete r;
}

void ask_text(request* r) {
  gtk_clipboard_request_text(
      r->watch->clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        auto* r = static_cast<request*>(data);
        r->offer.has_text = text != nullptr;
        if (text) r->offer.text = text;
        finish(r);
      },
      r);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint n, gpointer data) {
  auto* r = static_cast<request*>(data);
  if (!r->live() || !atoms) return finish(r);
  bool hinted = false;
  for (gint i = 0; i < n; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    hinted = hinted || std::strcmp(name, password_hint) == 0;
    g_free(name);
  }
  const bool text = gtk_targets_include_text(atoms, n);
  if (!text && !hinted) return finish(r);
  if (!hinted) return ask_text(r);
  gtk_clipboard_request_contents(
      clipboard, gdk_atom_intern_static_string(password_hint),
      [](GtkClipboard*, GtkSelectionData* data, gpointer user) {
        auto* r = static_cast<request*>(user);
        const gint length = data ? gtk_selection_data_get_length(data) : -1;
        const guchar* bytes = length > 0 ? gtk_selection_data_get_data(data) : nullptr;
        std::string value = bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)) : "";
        while (!value.empty() && (value.back() == '\0' || value.back() == '\n')) value.pop_back();
        r->offer.marked_private = value == "secret";
        if (r->offer.marked_private || !r->live()) return finish(r);
        ask_text(r);
      },
      r);
}

void on_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer data) {
  auto* watch = static_cast<clipboard_watch*>(data);
  auto* r = new request{watch, watch->generation, ++*watch->generation, {}};
  if (owned_here(clipboard)) {
    r->offer.own = true;
    return finish(r);
  }
  gtk_clipboard_request_targets(clipboard, on_targets, r);
}

}  // namespace

std::unique_ptr<watch_handle> start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change) {
  // A Wayland client hears of other clients' copies only while it has the keyboard focus.
  if (current_session() == session_kind::wayland_layer_shell)
    if (auto watch = wayland::start_data_control_watch(on_change)) return watch;
  auto watch = std::make_unique<clipboard_watch>();
  watch->clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // GTK hears of other clients' copies only once the display asked XFixes to tell it.
  GdkDisplay* display = gtk_clipboard_get_display(watch->clipboard);
  gdk_display_request_selection_notification(display, GDK_SELECTION_CLIPBOARD);
  gdk_display_flush(display);  // so a copy made right after this call is heard of too
  watch->on_change = std::move(on_change);
  watch->handler = g_signal_connect(watch->clipboard, "owner-change", G_CALLBACK(on_owner_change), watch.get());
  return watch;
}

}  // namespace corvane::platform
