// What a window's settings ask of the window manager and the compositor that GTK 3 has no call
// for on X11.
#include "framework/core.hpp"

namespace corvane::framework::detail {

void apply_window_manager_hints(GtkWidget* widget, const WindowSettings& settings) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return;
  // The window manager offers only the functions the Motif hints list: a window that must not be
  // minimised or maximised leaves them out, so no title-bar button, key or menu offers them.
  // GTK writes these hints itself only for a window that cannot be closed, and then lists the
  // rest as allowed; ours replace them.
  unsigned functions = GDK_FUNC_MOVE;
  if (settings.resizable) functions |= GDK_FUNC_RESIZE;
  if (settings.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (settings.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (settings.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  // Without decorations nothing of ours draws a shadow; the compositors that add one to every
  // window anyway (the compton line, picom) leave out a window whose _COMPTON_SHADOW is 0.
  if (!settings.shadow) {
    const gulong none = 0;
    gdk_property_change(gdk, gdk_atom_intern_static_string("_COMPTON_SHADOW"), gdk_atom_intern_static_string("CARDINAL"),
                        32, GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&none), 1);
  }
}

}  // namespace corvane::framework::detail
