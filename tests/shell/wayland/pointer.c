/* The test's mouse: a virtual pointer on a wlroots compositor, driven by lines on standard
   input: "move X Y" walks to (X, Y) in small steps (XWayland misplaces large jumps), "press",
   "release" and "click" use the left button. Each line is answered "ok" once the compositor
   has seen it. */
#include <stdio.h>

#include "helper_client.h"
#include "virtual-pointer-client.h"

static const unsigned width = 1920, height = 1080, left_button = 0x110;

static void motion(struct helper_mouse* m, long x, long y) {
  zwlr_virtual_pointer_v1_motion_absolute(m->device, now_ms(), (uint32_t)x, (uint32_t)y, width, height);
  zwlr_virtual_pointer_v1_frame(m->device);
}

static void button(struct helper_mouse* m, bool pressed) {
  zwlr_virtual_pointer_v1_button(m->device, now_ms(), left_button,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(m->device);
}

static void run(void* data, const char* line) { helper_mouse_line(data, line); }

int main(void) {
  struct helper_global globals[] = {{&zwlr_virtual_pointer_manager_v1_interface, 1, NULL}, {&wl_seat_interface, 1, NULL}};
  struct wl_display* display = helper_connect("pointer", globals, 2);
  if (!globals[0].proxy) {
    fprintf(stderr, "pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  struct helper_mouse m = {display, zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals[0].proxy, globals[1].proxy),
                           width / 2, height / 2, motion, button};
  return helper_serve(display, run, &m);
}
