// xpoint X Y [click|escape]: moves the X pointer to (X, Y) on the root window and, with "click",
// presses and releases the first button there, with "escape" the Escape key. For screenshots of
// the running app under Xvfb.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: xpoint X Y [click]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  XTestFakeMotionEvent(d, -1, atoi(argv[1]), atoi(argv[2]), 0);
  XSync(d, False);
  if (argc > 3 && strcmp(argv[3], "click") == 0) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 20);
  }
  if (argc > 3 && strcmp(argv[3], "escape") == 0) {
    KeyCode k = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 20);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
