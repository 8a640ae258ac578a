// xpoint X Y [click|escape|enter|type TEXT|wheel N|alt-space [TEXT]|send-fold TEXT MS]: moves the
// X pointer to (X, Y) on the root window and, with "click", presses and releases the first button
// there, with "escape" or "enter" that key, with "type" the keys of TEXT (printable ASCII, a
// newline for Enter), with "alt-space" Alt+Space and then at once, with no pause, the keys of
// TEXT, with "send-fold" the keys of TEXT, Enter, and MS milliseconds later Alt+Space, as a hand
// that sends a question and folds the island at once. For driving the running app under Xvfb.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void tap(Display* d, KeySym sym) {
  if (sym == '\n') sym = XK_Return;
  KeyCode k = XKeysymToKeycode(d, sym);
  if (!k) return;
  // The keysym sits at index 1 of its keycode when it needs Shift ('A', '?', ...).
  int shift = XkbKeycodeToKeysym(d, k, 0, 0) != sym && XkbKeycodeToKeysym(d, k, 0, 1) == sym;
  KeyCode shift_code = XKeysymToKeycode(d, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(d, shift_code, True, 0);
  XTestFakeKeyEvent(d, k, True, 10);
  XTestFakeKeyEvent(d, k, False, 10);
  if (shift) XTestFakeKeyEvent(d, shift_code, False, 10);
  XSync(d, False);
}

// A key as a quick hand types it after a shortcut: sent with the others, the server reading them
// all before the app has handled the first.
static void tap_at_once(Display* d, KeySym sym) {
  if (sym == '\n') sym = XK_Return;
  KeyCode k = XKeysymToKeycode(d, sym);
  if (!k) return;
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: xpoint X Y [click|escape|enter|type TEXT|wheel N|alt-space [TEXT]|send-fold TEXT MS]\n");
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
  if (argc > 4 && strcmp(argv[3], "wheel") == 0) {  // wheel N: N notches down (up when negative)
    int n = atoi(argv[4]);
    for (int i = 0; i < abs(n); ++i) {
      XTestFakeButtonEvent(d, n > 0 ? 5 : 4, True, 0);
      XTestFakeButtonEvent(d, n > 0 ? 5 : 4, False, 20);
    }
  }
  if (argc > 3 && strcmp(argv[3], "escape") == 0) tap(d, XK_Escape);
  if (argc > 3 && strcmp(argv[3], "enter") == 0) tap(d, XK_Return);
  if (argc > 4 && strcmp(argv[3], "type") == 0)
    for (const char* c = argv[4]; *c; ++c) tap(d, (KeySym)(unsigned char)*c);  // Latin-1 keysyms equal the code
  if (argc > 5 && strcmp(argv[3], "send-fold") == 0) {
    for (const char* c = argv[4]; *c; ++c) tap(d, (KeySym)(unsigned char)*c);
    KeyCode enter = XKeysymToKeycode(d, XK_Return), alt = XKeysymToKeycode(d, XK_Alt_L),
            space = XKeysymToKeycode(d, XK_space);
    XTestFakeKeyEvent(d, enter, True, 10);
    XTestFakeKeyEvent(d, enter, False, 10);
    XTestFakeKeyEvent(d, alt, True, atoi(argv[5]));
    XTestFakeKeyEvent(d, space, True, 10);
    XTestFakeKeyEvent(d, space, False, 10);
    XTestFakeKeyEvent(d, alt, False, 10);
  }
  if (argc > 3 && strcmp(argv[3], "alt-space") == 0) {
    KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), space = XKeysymToKeycode(d, XK_space);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, space, True, 10);
    XTestFakeKeyEvent(d, space, False, 10);
    XTestFakeKeyEvent(d, alt, False, 10);
    XSync(d, False);
    for (const char* c = argc > 4 ? argv[4] : ""; *c; ++c) tap_at_once(d, (KeySym)(unsigned char)*c);
    XSync(d, False);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
