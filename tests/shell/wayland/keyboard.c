/* The test's keyboard on a wlroots compositor: one virtual keyboard with a US keymap, made when
   the helper starts (to the compositor, a keyboard plugged in), driven by lines on standard
   input: "type WORD" presses and releases each lower-case letter of WORD in turn, "enter" the
   Enter key, "keydown CODE" / "keyup CODE" press or release the key of an evdev code, and
   "modifiers MASK" says which modifiers are held (the compositor takes a virtual keyboard's
   modifiers from its client, not from its keys: 4 is Control in this keymap). It says
   "ready" once the compositor has the keyboard, then answers each line "ok" once the compositor
   has seen it. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include "helper_client.h"
#include "virtual-keyboard-client.h"

/* The evdev codes of a to z, as a US keyboard lays them out. */
static const unsigned letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                     KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                     KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

struct typist {
  struct wl_display* display;
  struct zwp_virtual_keyboard_v1* keyboard;
};

static void tap(struct typist* t, unsigned key) {
  for (uint32_t state = WL_KEYBOARD_KEY_STATE_PRESSED;; state = WL_KEYBOARD_KEY_STATE_RELEASED) {
    zwp_virtual_keyboard_v1_key(t->keyboard, now_ms(), key, state);
    wl_display_roundtrip(t->display);
    pause_ms(10);
    if (state == WL_KEYBOARD_KEY_STATE_RELEASED) break;
  }
}

static void run(void* data, const char* line) {
  struct typist* t = data;
  unsigned code;
  if (strncmp(line, "type ", 5) == 0)
    for (const char* c = line + 5; *c >= 'a' && *c <= 'z'; ++c) tap(t, letters[*c - 'a']);
  else if (strncmp(line, "enter", 5) == 0)
    tap(t, KEY_ENTER);
  else if (sscanf(line, "keydown %u", &code) == 1)
    zwp_virtual_keyboard_v1_key(t->keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
  else if (sscanf(line, "keyup %u", &code) == 1)
    zwp_virtual_keyboard_v1_key(t->keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
  else if (sscanf(line, "modifiers %u", &code) == 1)
    zwp_virtual_keyboard_v1_modifiers(t->keyboard, code, 0, 0, 0);
}

int main(void) {
  struct helper_global globals[] = {{&zwp_virtual_keyboard_manager_v1_interface, 1, NULL}, {&wl_seat_interface, 1, NULL}};
  struct wl_display* display = helper_connect("keyboard", globals, 2);
  if (!globals[0].proxy || !globals[1].proxy) {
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
  struct typist t = {display, zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals[0].proxy, globals[1].proxy)};
  zwp_virtual_keyboard_v1_keymap(t.keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
  close(fd);
  wl_display_roundtrip(display);
  puts("ready");
  return helper_serve(display, run, &t);
}
