#include "platform/linux/wayland/paste_keys.hpp"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/wayland/registry.hpp"
#include "virtual-keyboard-client.h"

namespace corvane::platform::wayland {

namespace {

struct globals {
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  bool seat_has_keyboard = false;
  ~globals() {
    if (manager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
  }
};

void on_capabilities(void* data, wl_seat*, uint32_t capabilities) {
  static_cast<globals*>(data)->seat_has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener{on_capabilities, on_seat_name};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<globals*>(data);
  if (bind_first(registry, name, interface, wl_seat_interface, g->seat)) {
    wl_seat_add_listener(g->seat, &seat_listener, g);
    return;
  }
  bind_first(registry, name, interface, zwp_virtual_keyboard_manager_v1_interface, g->manager);
}
const wl_registry_listener registry_listener{on_global, ignore_global_remove};

// A plain US keymap: Ctrl+V must be the paste shortcut whatever layout the user has, and the
// keys are named by their evdev codes below.
std::string us_keymap() {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
  if (!ctx) return {};
  const xkb_rule_names names{nullptr, nullptr, "us", nullptr, nullptr};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(ctx.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
  if (!keymap) return {};
  std::unique_ptr<char, decltype(&free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), free);
  return text ? std::string(text.get()) : std::string();
}

uint32_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// The modifier bit of Control in the keymap above (its index is 2 in every xkb keymap).
constexpr uint32_t control_mask = 1u << 2;

}  // namespace

PasteKeys type_paste_shortcut() {
  display_ptr display(wl_display_connect(nullptr));
  if (!display) return PasteKeys::no_window;
  globals g;
  g.registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(g.registry, &registry_listener, &g);
  if (wl_display_roundtrip(display.get()) < 0) return PasteKeys::no_window;
  if (!g.manager || !g.seat) return PasteKeys::unavailable;
  // The seat tells what it has once bound.
  if (wl_display_roundtrip(display.get()) < 0) return PasteKeys::no_window;

  const std::string keymap = us_keymap();
  if (keymap.empty()) return PasteKeys::keys_failed;
  const int fd = memfd_create("corvane-keymap", MFD_CLOEXEC);
  if (fd < 0) return PasteKeys::keys_failed;
  const std::size_t size = keymap.size() + 1;
  if (write(fd, keymap.c_str(), size) != static_cast<ssize_t>(size)) {
    close(fd);
    return PasteKeys::keys_failed;
  }
  auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.manager, g.seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, static_cast<uint32_t>(size));
  close(fd);
  // Each step waits for the compositor: sway sets a new keyboard up (its keymap, its keyboard
  // group) only as it handles the keymap, and drops keys that arrive before.
  bool taken = wl_display_roundtrip(display.get()) >= 0;
  // The compositor hands the new keymap on to the focused app; keys that overtake it there are
  // read with the old one, or not at all. A seat without a keyboard (a tablet, a remote session)
  // gains one with ours, and the app asks for its keyboard only once told of it: keys before
  // that reach nothing, so they wait longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(g.seat_has_keyboard ? 50 : 300));
  constexpr uint32_t pressed = WL_KEYBOARD_KEY_STATE_PRESSED, released = WL_KEYBOARD_KEY_STATE_RELEASED;
  const auto step = [&](auto&& send) {
    if (!taken) return;
    send();
    taken = wl_display_roundtrip(display.get()) >= 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  step([&] {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTCTRL, pressed);
    zwp_virtual_keyboard_v1_modifiers(keyboard, control_mask, 0, 0, 0);
  });
  step([&] { zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_V, pressed); });
  step([&] { zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_V, released); });
  step([&] {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTCTRL, released);
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  });
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display.get());
  return taken ? PasteKeys::sent : PasteKeys::keys_failed;
}

}  // namespace corvane::platform::wayland
