/* The test's mouse and keyboard on KWin, through its fake-input protocol, driven by lines on
   standard input as pointer.c is: "move X Y" (absolute, in small steps), "press", "release",
   "click" (the left button), and "key CODE" (an evdev key code pressed and released) or
   "keydown CODE" / "keyup CODE". Each line is answered "ok" once the compositor has seen it. */
#include <stdio.h>

#include "fake-input-client.h"
#include "helper_client.h"

static const uint32_t left_button = 0x110, pressed = 1, released = 0;

static void motion(struct helper_mouse* m, long x, long y) {
  org_kde_kwin_fake_input_pointer_motion_absolute(m->device, wl_fixed_from_int(x), wl_fixed_from_int(y));
}

static void button(struct helper_mouse* m, bool down) {
  org_kde_kwin_fake_input_button(m->device, left_button, down ? pressed : released);
}

static void run(void* data, const char* line) {
  struct helper_mouse* m = data;
  unsigned code;
  if (helper_mouse_line(m, line)) return;
  if (sscanf(line, "keydown %u", &code) == 1) {
    org_kde_kwin_fake_input_keyboard_key(m->device, code, pressed);
  } else if (sscanf(line, "keyup %u", &code) == 1) {
    org_kde_kwin_fake_input_keyboard_key(m->device, code, released);
  } else if (sscanf(line, "key %u", &code) == 1) {
    org_kde_kwin_fake_input_keyboard_key(m->device, code, pressed);
    wl_display_roundtrip(m->display);
    pause_ms(10);
    org_kde_kwin_fake_input_keyboard_key(m->device, code, released);
  }
}

int main(void) {
  struct helper_global globals[] = {{&org_kde_kwin_fake_input_interface, 4, NULL}};
  struct wl_display* display = helper_connect("kwin_input", globals, 1);
  if (!globals[0].proxy) {
    fprintf(stderr, "kwin_input: the compositor offers no fake input (version 4)\n");
    return 1;
  }
  struct helper_mouse m = {display, globals[0].proxy, 960, 540, motion, button};
  org_kde_kwin_fake_input_authenticate(m.device, "corvane-test", "the compositor test plays the user");
  motion(&m, m.x, m.y);
  wl_display_roundtrip(display);
  return helper_serve(display, run, &m);
}
