/* The test's mouse and keyboard on KWin, through its fake-input protocol, driven by lines on
   standard input as pointer.c is: "move X Y" (absolute, in small steps), "press", "release",
   "click" (the left button), and "key CODE" (an evdev key code pressed and released) or
   "keydown CODE" / "keyup CODE". Each line is answered "ok" once the compositor has seen it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client.h"
#include "helper_input.h"

static struct org_kde_kwin_fake_input* input;
static const long step = 6;
static const uint32_t left_button = 0x110, pressed = 1, released = 0;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {on_global, on_global_remove};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "kwin_input: no Wayland display\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (!input) {
    fprintf(stderr, "kwin_input: the compositor offers no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(input, "corvane-test", "the compositor test plays the user");
  long x = 960, y = 540;
  org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(x), wl_fixed_from_int(y));
  wl_display_roundtrip(display);
  char line[128];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin)) {
    long tx, ty;
    unsigned code;
    if (sscanf(line, "move %ld %ld", &tx, &ty) == 2) {
      do {
        x += tx > x ? (tx - x > step ? step : tx - x) : (x - tx > step ? -step : tx - x);
        y += ty > y ? (ty - y > step ? step : ty - y) : (y - ty > step ? -step : ty - y);
        org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(x), wl_fixed_from_int(y));
        wl_display_flush(display);
        pause_ms(4);
      } while (x != tx || y != ty);
    } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "click", 5) == 0) {
      org_kde_kwin_fake_input_button(input, left_button, pressed);
      if (line[0] == 'c') {
        wl_display_roundtrip(display);
        pause_ms(30);
        org_kde_kwin_fake_input_button(input, left_button, released);
      }
    } else if (strncmp(line, "release", 7) == 0) {
      org_kde_kwin_fake_input_button(input, left_button, released);
    } else if (sscanf(line, "keydown %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(input, code, pressed);
    } else if (sscanf(line, "keyup %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(input, code, released);
    } else if (sscanf(line, "key %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(input, code, pressed);
      wl_display_roundtrip(display);
      pause_ms(10);
      org_kde_kwin_fake_input_keyboard_key(input, code, released);
    }
    wl_display_roundtrip(display);
    puts("ok");
  }
  wl_display_disconnect(display);
  return 0;
}
