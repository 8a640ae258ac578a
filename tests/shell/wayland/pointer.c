/* The test's mouse: a virtual pointer on the compositor, driven by lines on standard input:
   "move X Y" walks to (X, Y) in small steps (XWayland misplaces large jumps), "press",
   "release" and "click" use the left button. Each line is answered "ok" once the compositor
   has seen it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "virtual-pointer-client.h"

static struct zwlr_virtual_pointer_manager_v1* manager;
static struct wl_seat* seat;
static const unsigned width = 1920, height = 1080, step = 6, left_button = 0x110;

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data; (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void pause_ms(long ms) {
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, NULL);
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "pointer: no Wayland display\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  long x = width / 2, y = height / 2;
  char line[128];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (fgets(line, sizeof line, stdin)) {
    long tx, ty;
    if (sscanf(line, "move %ld %ld", &tx, &ty) == 2) {
      do {
        x += tx > x ? (tx - x > step ? step : tx - x) : (x - tx > step ? -(long)step : tx - x);
        y += ty > y ? (ty - y > step ? step : ty - y) : (y - ty > step ? -(long)step : ty - y);
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_flush(display);
        pause_ms(4);
      } while (x != tx || y != ty);
    } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "click", 5) == 0) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), left_button, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      if (line[0] == 'c') {
        wl_display_flush(display);
        pause_ms(30);
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), left_button, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
      }
    } else if (strncmp(line, "release", 7) == 0) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), left_button, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    }
    wl_display_roundtrip(display);
    puts("ok");
  }
  wl_display_disconnect(display);
  return 0;
}
