// The CLIPBOARD selection through GTK: XFixes tells of each new owner; the targets and the text
// are asked for asynchronously, so the UI thread never waits on another client.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/paths.hpp"

namespace corvane::platform {
namespace {

// Password managers (KeePassXC, KDE's own) offer this target with the value "secret".
constexpr const char* password_hint = "x-kde-passwordManagerHint";

struct clipboard_watch final : watch_handle {
  GtkClipboard* clipboard = nullptr;
  gulong handler = 0;
  std::function<void(const clipboard_offer&)> on_change;
  std::size_t text_cap = 0;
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
  bool utf8_offered = false;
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

// The text of a large copy is read only as far as the caller needs. GTK would fetch all of it
// (a 200 MB copy: seconds and most of a gigabyte) before handing any over, so the UTF8_STRING
// target is converted onto a window of our own and read piece by piece (ICCCM's INCR). Once
// enough has come the text goes to the caller, but the transfer is still seen to its end: each
// later piece is deleted unread (its bytes never cross to us) until the empty one that ends it.
// An owner such as xclip serves one transfer at a time and waits for those deletions; left
// without them, it would answer nobody again.
struct text_read {
  request* r;  // null once the text went to the caller and the rest of the transfer is drained
  Display* x;
  Window window;
  Atom property, incr;
  std::size_t cap;
  bool incremental = false;
  guint deadline = 0;
};

// A read whose owner stops answering for this long gives up.
constexpr guint read_deadline_ms = 5000;
std::vector<text_read*> reads;

void deliver(text_read* t, bool got) {
  request* r = std::exchange(t->r, nullptr);
  if (r == nullptr) return;
  r->offer.has_text = got;
  if (r->offer.text.size() > t->cap) r->offer.text.resize(t->cap);
  finish(r);
}

void end_read(text_read* t, bool got) {
  std::erase(reads, t);
  if (t->deadline) g_source_remove(t->deadline);
  XDestroyWindow(t->x, t->window);
  XFlush(t->x);
  deliver(t, got);
  delete t;
}

bool text_so_far(const text_read* t) { return t->r != nullptr && !t->r->offer.text.empty(); }

void restart_deadline(text_read* t) {
  if (t->deadline) g_source_remove(t->deadline);
  t->deadline = g_timeout_add(read_deadline_ms, [](gpointer data) -> gboolean {
    auto* t = static_cast<text_read*>(data);
    t->deadline = 0;
    end_read(t, text_so_far(t));
    return G_SOURCE_REMOVE;
  }, t);
}

// Takes the property the owner wrote (only its length once the text is complete) and deletes it,
// which asks an incremental owner for the next piece.
void read_piece(text_read* t) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const std::size_t have = t->r ? t->r->offer.text.size() : t->cap;
  const long room = t->r ? static_cast<long>((t->cap - std::min(t->cap, have)) / 4 + 1) : 0;
  if (XGetWindowProperty(t->x, t->window, t->property, 0, room, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success) {
    end_read(t, text_so_far(t));
    return;
  }
  const std::size_t bytes = data && format == 8 ? count : 0;  // text comes in bytes
  if (t->r && bytes > 0) t->r->offer.text.append(reinterpret_cast<const char*>(data), bytes);
  if (data) XFree(data);
  if (type == t->incr) {
    t->incremental = true;
    XDeleteProperty(t->x, t->window, t->property);  // starts the pieces
    XFlush(t->x);
    restart_deadline(t);
    return;
  }
  // Given whole, the text is read as far as needed; the window's end takes the property away.
  if (!t->incremental) {
    end_read(t, type != None || text_so_far(t));
    return;
  }
  if (type == None) return;  // no piece written after all
  XDeleteProperty(t->x, t->window, t->property);
  XFlush(t->x);
  if (count == 0 && after == 0) {  // the empty piece: the owner is done
    end_read(t, true);
    return;
  }
  if (t->r && t->r->offer.text.size() >= t->cap) deliver(t, true);
  restart_deadline(t);
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(native);
  auto it = std::ranges::find_if(reads, [&](text_read* t) { return t->window == e->xany.window; });
  if (it == reads.end()) return GDK_FILTER_CONTINUE;
  text_read* t = *it;
  if (e->type == SelectionNotify) {
    if (e->xselection.property == None) end_read(t, false);
    else read_piece(t);
  } else if (e->type == PropertyNotify && t->incremental && e->xproperty.atom == t->property &&
             e->xproperty.state == PropertyNewValue) {
    read_piece(t);
  }
  return GDK_FILTER_REMOVE;
}

void ask_text(request* r);

// False when the display is not X11's: GTK reads the text then.
bool read_text_in_pieces(request* r) {
  GdkDisplay* display = gtk_clipboard_get_display(r->watch->clipboard);
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  static bool filtering = false;
  if (!std::exchange(filtering, true)) gdk_window_add_filter(nullptr, on_x_event, nullptr);
  Display* x = gdk_x11_display_get_xdisplay(display);
  auto* t = new text_read{r, x, XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0),
                          gdk_x11_get_xatom_by_name_for_display(display, "CORVANE_CLIPBOARD_TEXT"),
                          gdk_x11_get_xatom_by_name_for_display(display, "INCR"), r->watch->text_cap};
  XSelectInput(x, t->window, PropertyChangeMask);
  XConvertSelection(x, gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"),
                    gdk_x11_get_xatom_by_name_for_display(display, "UTF8_STRING"), t->property, t->window, CurrentTime);
  XFlush(x);
  reads.push_back(t);
  restart_deadline(t);
  return true;
}

void ask_text(request* r) {
  if (r->utf8_offered && read_text_in_pieces(r)) return;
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
    r->utf8_offered = r->utf8_offered || std::strcmp(name, "UTF8_STRING") == 0;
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

std::unique_ptr<watch_handle> gtk::start_clipboard_watch(std::function<void(const clipboard_offer&)> on_change,
                                                         std::size_t text_cap) {
  auto watch = std::make_unique<clipboard_watch>();
  watch->text_cap = text_cap;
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
