/* The input helpers' shared client code (helper_client.h). */
#include "helper_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct wanted {
  struct helper_global* globals;
  size_t count;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  const struct wanted* w = data;
  for (size_t i = 0; i < w->count; ++i) {
    struct helper_global* g = &w->globals[i];
    if (!g->proxy && version >= g->version && strcmp(interface, g->interface->name) == 0)
      g->proxy = wl_registry_bind(registry, name, g->interface, g->version);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {on_global, on_global_remove};

struct wl_display* helper_connect(const char* who, struct helper_global* globals, size_t count) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "%s: no Wayland display\n", who);
    exit(1);
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  struct wanted w = {globals, count};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &w);
  wl_display_roundtrip(display);
  /* The listener's data goes with this call: no global that comes later is bound. */
  wl_registry_destroy(registry);
  return display;
}

static long towards(long from, long to, long step) {
  return to > from ? (to - from > step ? step : to - from) : (from - to > step ? -step : to - from);
}

bool helper_mouse_line(struct helper_mouse* m, const char* line) {
  const long step = 6;
  long tx, ty;
  if (sscanf(line, "move %ld %ld", &tx, &ty) == 2) {
    do {
      m->x += towards(m->x, tx, step);
      m->y += towards(m->y, ty, step);
      m->motion(m, m->x, m->y);
      wl_display_flush(m->display);
      pause_ms(4);
    } while (m->x != tx || m->y != ty);
  } else if (strncmp(line, "press", 5) == 0 || strncmp(line, "click", 5) == 0) {
    m->button(m, true);
    if (line[0] == 'c') {
      wl_display_roundtrip(m->display);
      pause_ms(30);
      m->button(m, false);
    }
  } else if (strncmp(line, "release", 7) == 0) {
    m->button(m, false);
  } else {
    return false;
  }
  return true;
}

int helper_serve(struct wl_display* display, void (*run)(void* data, const char* line), void* data) {
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    run(data, line);
    wl_display_roundtrip(display);
    puts("ok");
  }
  wl_display_disconnect(display);
  return 0;
}

uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void pause_ms(long ms) {
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, NULL);
}
