#pragma once
// What each of our short-lived Wayland connections does alike: bind the first global of each
// interface it needs, ignore globals that go, and disconnect when it is done.
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace corvane::platform::wayland {

// Binds the global `name` into `slot` when it is the first global of `wanted`; true when bound.
template <class T>
bool bind_first(wl_registry* registry, uint32_t name, const char* interface, const wl_interface& wanted, T*& slot) {
  if (slot != nullptr || std::strcmp(interface, wanted.name) != 0) return false;
  slot = static_cast<T*>(wl_registry_bind(registry, name, &wanted, 1));
  return true;
}

inline void ignore_global_remove(void*, wl_registry*, uint32_t) {}

struct display_closer {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
using display_ptr = std::unique_ptr<wl_display, display_closer>;

}  // namespace corvane::platform::wayland
