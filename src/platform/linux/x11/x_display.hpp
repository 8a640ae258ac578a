#pragma once
// Private to the Linux implementations: display connections of our own, for work done off the
// UI thread (screen grabs, synthetic keys). Include after the standard headers: Xlib's macros
// clash with names in them.
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace corvane::platform {

struct display_closer {
  void operator()(Display* d) const;
};
using display_ptr = std::unique_ptr<Display, display_closer>;

// A connection to the default display, or null. X errors on it (a window that vanished
// between two requests) never reach Xlib's default handler, which would end the process: they
// are recorded in last_x_error on the thread that made the request. Errors on other
// connections go to whoever handled them before (GDK's handler in the app).
display_ptr open_display();

// The values of a window's 32-bit property of the given type (windows, atoms, pixmaps: Xlib
// hands each as a long), at most `longest` of them; nothing when the property is missing or of
// another type or format, or the window is gone.
std::optional<std::vector<unsigned long>> property_values(Display* d, Window w, Atom property, Atom type, long longest);

// The code of the last X error on one of our connections on this thread; 0 for none. Set it to
// 0, make a request, XSync, and read it.
extern thread_local int last_x_error;

}  // namespace corvane::platform
