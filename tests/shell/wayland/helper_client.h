/* What the tests' input helpers share: the connection to the compositor with the globals they
   bind, the pointer's lines, the answers to every line, and the clock their events carry. */
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wayland-client.h>

/* A global a helper binds: the first the compositor offers of this interface at `version` or
   later, bound at `version`. proxy stays NULL when there is none. */
struct helper_global {
  const struct wl_interface* interface;
  uint32_t version;
  void* proxy;
};

/* The compositor's display once the globals are bound; with no display it says so on standard
   error as WHO and ends the helper. */
struct wl_display* helper_connect(const char* who, struct helper_global* globals, size_t count);

/* A pointer driven by the lines "move X Y" (to (X, Y) in steps of a few pixels: XWayland
   misplaces large jumps), "press", "release" and "click" (the left button); the helper gives how
   its device moves and presses. */
struct helper_mouse {
  struct wl_display* display;
  void* device;
  long x, y; /* where the pointer is */
  void (*motion)(struct helper_mouse* m, long x, long y);
  void (*button)(struct helper_mouse* m, bool pressed);
};

/* Carries out one line for the pointer; false for a line that is none of its. */
bool helper_mouse_line(struct helper_mouse* m, const char* line);

/* Hands each line of standard input to run and answers it "ok" once the compositor has seen what
   it did; at the input's end leaves the compositor. Returns the helper's exit status. */
int helper_serve(struct wl_display* display, void (*run)(void* data, const char* line), void* data);

uint32_t now_ms(void);
void pause_ms(long ms);
