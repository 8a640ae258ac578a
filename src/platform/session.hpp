#pragma once
// The kind of desktop session the app runs in, decided once at start-up. Every facility that
// works differently on X11 and on Wayland asks here, never the environment itself, so the
// whole app agrees on one path.
#include <string_view>

namespace corvane::platform {

enum class session_kind {
  x11,                  // an X server and no Wayland compositor
  wayland_layer_shell,  // a Wayland compositor that offers layer surfaces (wlroots, KDE)
  xwayland,             // a Wayland compositor without them (GNOME): the X11 path through XWayland
};

// What start-up finds out about the session.
struct session_facts {
  bool wayland_display = false;  // WAYLAND_DISPLAY names a compositor that answered
  bool layer_shell = false;      // that compositor announces zwlr_layer_shell_v1
  bool x11_forced = false;       // GDK_BACKEND asks for X11 alone
  bool screencopy = false;       // the compositor announces zwlr_screencopy_manager_v1 (wlroots)
};

session_kind choose_session(const session_facts& facts);

// The facts of this process's environment: connects to the compositor once to read its globals.
session_facts read_session_facts();

// Chosen on the first call from read_session_facts and kept for the life of the process.
session_kind current_session();

// For the start-up log: "X11", "Wayland (layer shell)" or "XWayland".
std::string_view session_name(session_kind kind);

// The GDK backend the kind runs on: "wayland" for layer surfaces, "x11" otherwise.
const char* gdk_backend(session_kind kind);

}  // namespace corvane::platform
