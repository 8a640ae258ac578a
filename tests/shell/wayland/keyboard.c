/* The test's keyboard on a wlroots compositor: one virtual keyboard with a US keymap, made when
   the helper starts (to the compositor, a keyboard plugged in), driven by lines on standard
   input: "type WORD" presses and releases each lower-case letter of WORD in turn. It says
   "ready" once the compositor has the keyboard, then answers each line "ok" once the compositor
   has seen it. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "helper_input.h"
#include "virtual-keyboard-client.h"

static struct zwp_virtual_keyboard_manager_v1* manager;
static struct wl_seat* seat;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data; (void)version;
  if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {on_global, on_global_remove};

/* The evdev codes of a to z, as a US keyboard lays them out. */
static const unsigned letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                     KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                     KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "keyboard: no Wayland display\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (!manager || !seat) {
    fprintf(stderr, "keyboard: the compositor offers no virtual keyboard\n");
    return 1;
  }
  struct xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {NULL, NULL, "us", NULL, NULL};
  struct xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  size_t size = text ? strlen(text) + 1 : 0;
  if (!text || fd < 0 || write(fd, text, size) != (ssize_t)size) {
    fprintf(stderr, "keyboard: no keymap\n");
    return 1;
  }
  struct zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
  close(fd);
  wl_display_roundtrip(display);
  setvbuf(stdout, NULL, _IOLBF, 0);
  puts("ready");
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "type ", 5) == 0)
      for (const char* c = line + 5; *c >= 'a' && *c <= 'z'; ++c)
        for (uint32_t state = WL_KEYBOARD_KEY_STATE_PRESSED;; state = WL_KEYBOARD_KEY_STATE_RELEASED) {
          zwp_virtual_keyboard_v1_key(keyboard, now_ms(), letters[*c - 'a'], state);
          wl_display_roundtrip(display);
          pause_ms(10);
          if (state == WL_KEYBOARD_KEY_STATE_RELEASED) break;
        }
    puts("ok");
  }
  wl_display_disconnect(display);
  return 0;
}
