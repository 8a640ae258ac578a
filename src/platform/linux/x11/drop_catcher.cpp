#include "platform/drop_catcher.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>

namespace corvane::platform {

namespace {

constexpr const char* uri_list = "text/uri-list";

// Local paths of the file addresses in a uri-list; other addresses (http, trash:, sftp: via a
// virtual file system) are left out because the island can only attach local files.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> out;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return out;
  for (gchar** u = uris; *u; ++u) {
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      out.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return out;
}

bool offers_uri_list(GdkDragContext* ctx) {
  const GdkAtom wanted = gdk_atom_intern_static_string(uri_list);
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == wanted) return true;
  return false;
}

class gtk_drop_catcher final : public drop_catcher {
 public:
  gtk_drop_catcher(std::uint64_t island, file_drop_fn on_drop) : island_(island), on_drop_(std::move(on_drop)) {
    win_ = gtk_window_new(GTK_WINDOW_POPUP);
    g_object_ref_sink(win_);
    gtk_window_set_title(GTK_WINDOW(win_), "");
    gtk_window_set_accept_focus(GTK_WINDOW(win_), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(win_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(win_), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(win_), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(win_), FALSE);
    // Nearly transparent: a compositing desktop shows nothing, yet the window still takes the
    // drop. Without a compositor the zone shows while a drag is over it.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win_))) gtk_widget_set_visual(win_, rgba);
    gtk_widget_set_app_paintable(win_, TRUE);
    gtk_widget_set_opacity(win_, 1.0 / 255.0);
    gtk_window_resize(GTK_WINDOW(win_), 1, 1);
    g_signal_connect(win_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgba(cr, 0, 0, 0, 0);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);

    // No default handling: the paths must be read at the first motion already, to announce
    // the files before the drop.
    GtkTargetEntry target{const_cast<gchar*>(uri_list), 0, 0};
    gtk_drag_dest_set(win_, GtkDestDefaults(0), &target, 1, GDK_ACTION_COPY);
    g_signal_connect(win_, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(win_, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(win_, "drag-drop", G_CALLBACK(on_drop_signal), this);
    g_signal_connect(win_, "drag-data-received", G_CALLBACK(on_data), this);
    gtk_widget_realize(win_);
  }

  ~gtk_drop_catcher() override {
    if (leave_source_) g_source_remove(leave_source_);
    g_signal_handlers_disconnect_by_data(win_, this);
    gtk_widget_destroy(win_);
    g_object_unref(win_);
  }

  void show(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    const int scale = std::max(1, gtk_widget_get_scale_factor(win_));
    at_x_ = x;
    at_y_ = y;
    gtk_window_move(GTK_WINDOW(win_), x / scale, y / scale);
    gtk_window_resize(GTK_WINDOW(win_), std::max(1, width / scale), std::max(1, height / scale));
    gtk_widget_show(win_);
    if (GdkWindow* w = gtk_widget_get_window(win_)) {
      gdk_window_move_resize(w, x / scale, y / scale, std::max(1, width / scale), std::max(1, height / scale));
      gdk_window_raise(w);
    }
  }

  void hide() override { gtk_widget_hide(win_); }

  std::uint64_t native() const override {
    GdkWindow* w = gtk_widget_get_window(win_);
    return w ? GDK_WINDOW_XID(w) : 0;
  }

 private:
  // The island's client-area origin on the screen, physical pixels.
  std::pair<int, int> island_origin() const {
    GdkDisplay* display = gtk_widget_get_display(win_);
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    int rx = 0, ry = 0;
    Window child = 0;
    gdk_x11_display_error_trap_push(display);
    XTranslateCoordinates(dpy, static_cast<Window>(island_), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    gdk_x11_display_error_trap_pop_ignored(display);
    return {rx, ry};
  }

  void report(file_drop::kind what, std::vector<std::string> paths, int wx, int wy, bool from_screen_origin) {
    file_drop ev{what, std::move(paths), 0, 0};
    const auto [ox, oy] = island_origin();
    if (from_screen_origin) {
      ev.x = -ox;
      ev.y = -oy;
    } else {
      const int scale = std::max(1, gtk_widget_get_scale_factor(win_));
      ev.x = at_x_ + wx * scale - ox;
      ev.y = at_y_ + wy * scale - oy;
    }
    on_drop_(ev);
  }

  void reset() {
    current_ = nullptr;
    has_files_ = false;
    dropping_ = false;
  }

  static gboolean on_motion(GtkWidget* w, GdkDragContext* ctx, int x, int y, guint time, gpointer self_p) {
    auto* self = static_cast<gtk_drop_catcher*>(self_p);
    if (ctx != self->current_) {
      self->reset();
      self->data_seen_ = false;
      self->current_ = ctx;
      if (offers_uri_list(ctx)) gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string(uri_list), time);
    }
    self->last_x_ = x;
    self->last_y_ = y;
    // Until the addresses arrive, a uri-list counts as files; the answer then corrects it.
    const bool maybe_files = self->has_files_ || (!self->data_seen_ && offers_uri_list(ctx));
    gdk_drag_status(ctx, maybe_files ? GDK_ACTION_COPY : GdkDragAction(0), time);
    return TRUE;
  }

  // The toolkit sends leave before every drop too; the leave is reported only when no drop
  // follows in the same turn of the loop.
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_p) {
    auto* self = static_cast<gtk_drop_catcher*>(self_p);
    if (self->leave_source_) return;
    self->leave_source_ = g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* me = static_cast<gtk_drop_catcher*>(p);
          me->leave_source_ = 0;
          if (me->dropping_) return G_SOURCE_REMOVE;
          if (me->has_files_) me->report(file_drop::kind::leave, {}, 0, 0, true);
          me->reset();
          me->data_seen_ = false;
          return G_SOURCE_REMOVE;
        },
        self);
  }

  static gboolean on_drop_signal(GtkWidget* w, GdkDragContext* ctx, int x, int y, guint time, gpointer self_p) {
    auto* self = static_cast<gtk_drop_catcher*>(self_p);
    self->last_x_ = x;
    self->last_y_ = y;
    if (!self->has_files_ || ctx != self->current_) {
      gtk_drag_finish(ctx, FALSE, FALSE, time);
      self->reset();
      self->data_seen_ = false;
      return TRUE;
    }
    // The list from the enter is not kept: read the addresses again for the drop.
    self->dropping_ = true;
    gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string(uri_list), time);
    return TRUE;
  }

  static void on_data(GtkWidget*, GdkDragContext* ctx, int, int, GtkSelectionData* data, guint, guint time,
                      gpointer self_p) {
    auto* self = static_cast<gtk_drop_catcher*>(self_p);
    if (ctx != self->current_) return;
    auto paths = local_paths(data);
    if (self->dropping_) {
      // The page was told of files at the enter and waits for the drop or the leave that ends
      // the drag: when the addresses can no longer be read (the source refused, or no local
      // file is left), the drop still comes, with the paths that could be read (none). The
      // source hears that nothing was taken.
      const bool ok = !paths.empty();
      self->report(file_drop::kind::drop, std::move(paths), self->last_x_, self->last_y_, false);
      gtk_drag_finish(ctx, ok, FALSE, time);
      self->reset();
      self->data_seen_ = false;
      return;
    }
    self->data_seen_ = true;
    self->has_files_ = !paths.empty();
    if (self->has_files_) self->report(file_drop::kind::enter, std::move(paths), self->last_x_, self->last_y_, false);
    gdk_drag_status(ctx, self->has_files_ ? GDK_ACTION_COPY : GdkDragAction(0), time);
  }

  GtkWidget* win_ = nullptr;
  std::uint64_t island_;
  file_drop_fn on_drop_;
  GdkDragContext* current_ = nullptr;
  bool has_files_ = false, dropping_ = false, data_seen_ = false;
  int last_x_ = 0, last_y_ = 0;
  std::int32_t at_x_ = 0, at_y_ = 0;
  guint leave_source_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<drop_catcher>, std::string> create_drop_catcher(std::uint64_t island,
                                                                              file_drop_fn on_drop) {
  if (!gdk_display_get_default()) return std::unexpected(std::string("no display"));
  auto catcher = std::make_unique<gtk_drop_catcher>(island, std::move(on_drop));
  if (catcher->native() == 0) return std::unexpected(std::string("the window could not be realised"));
  return catcher;
}

}  // namespace corvane::platform
