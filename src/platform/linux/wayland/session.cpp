#include "platform/session.hpp"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/wayland/registry.hpp"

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
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}
const wl_registry_listener registry_listener{on_global, wayland::ignore_global_remove};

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
    wl_registry_add_listener(registry, &registry_listener, &facts.layer_shell);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return facts;
}

session_kind current_session() {
  static const session_kind kind = choose_session(read_session_facts());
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

}  // namespace corvane::platform
