// xprobe X Y W H: an ordinary X window at the bottom of the stack, standing for the desktop under
// the island. Prints "mapped" once it shows and "pressed X Y" (root coordinates) for every button
// press it receives; ends when its standard input closes.
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: xprobe X Y W H\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  XSetWindowAttributes attrs = {0};
  attrs.override_redirect = True;  // placed exactly where asked, with or without a window manager
  attrs.background_pixel = 0x2b4a6f;
  attrs.event_mask = ButtonPressMask | StructureNotifyMask;
  Window w = XCreateWindow(d, DefaultRootWindow(d), atoi(argv[1]), atoi(argv[2]), (unsigned)atoi(argv[3]),
                           (unsigned)atoi(argv[4]), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  XMapWindow(d, w);
  XLowerWindow(d, w);
  XFlush(d);
  struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify) printf("mapped\n");
      if (e.type == ButtonPress) printf("pressed %d %d\n", e.xbutton.x_root, e.xbutton.y_root);
      fflush(stdout);
    }
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
