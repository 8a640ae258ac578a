// xdrag URI: plays a file manager dragging one file up to the island and dropping it there, under
// a real X server. The pointer is pressed below the island's top zone (XTest), the drag's
// selection is taken during that press, the pointer moves up into the zone, and once the app's
// drop catcher has come up under it the XDND messages go to the catcher: enter, position, drop,
// with the selection answered as text/uri-list. Exits 0 when the catcher finished the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static Display* d;
static Window me;
static const char* uri_list;
static int accepted, finished;

static Atom atom(const char* name) { return XInternAtom(d, name, False); }

static double now_s(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = target;
  ev.xclient.message_type = atom(type);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)me;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &ev);
  XSync(d, False);
}

// Answers requests for the dragged addresses; notes the target's status and finish.
static void serve(void) {
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionRequest) {
      XSelectionRequestEvent* rq = &ev.xselectionrequest;
      XChangeProperty(d, rq->requestor, rq->property, rq->target, 8, PropModeReplace,
                      (const unsigned char*)uri_list, (int)strlen(uri_list));
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = rq->requestor;
      reply.xselection.selection = rq->selection;
      reply.xselection.target = rq->target;
      reply.xselection.property = rq->property;
      reply.xselection.time = rq->time;
      XSendEvent(d, rq->requestor, False, NoEventMask, &reply);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndStatus")) {
      accepted = (ev.xclient.data.l[1] & 1) != 0;
    } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndFinished")) {
      finished = 1;
    }
  }
  XFlush(d);
}

static void pause_ms(int ms) {
  double until = now_s() + ms / 1000.0;
  while (now_s() < until) {
    serve();
    usleep(5000);
  }
}

// The topmost viewable window at (x, y) that takes drops (XdndAware), or None.
static Window drop_target_at(int x, int y) {
  Window root_ret, parent, *kids = NULL;
  unsigned n = 0;
  Window found = None;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &kids, &n)) return None;
  for (int i = (int)n - 1; i >= 0 && found == None; --i) {
    XWindowAttributes a;
    if (kids[i] == me || !XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height) continue;
    Atom type;
    int format;
    unsigned long items, rest;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, kids[i], atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &rest, &data) == Success && type != None)
      found = kids[i];
    if (data) XFree(data);
  }
  if (kids) XFree(kids);
  return found;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: xdrag URI\n");
    return 2;
  }
  char list[4096];
  snprintf(list, sizeof list, "%s\r\n", argv[1]);
  uri_list = list;
  d = XOpenDisplay(NULL);
  if (!d) return 1;
  me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const int sx = DisplayWidth(d, DefaultScreen(d)) / 2, top_y = 40, start_y = 600;

  // What takes drops at the top before the drag: the catcher is whatever comes up over it.
  const Window before = drop_target_at(sx, top_y);
  XTestFakeMotionEvent(d, -1, sx, start_y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XSync(d, False);
  pause_ms(300);  // the app's pointer watch sees the press before the drag's selection changes hands
  XSetSelectionOwner(d, atom("XdndSelection"), me, CurrentTime);
  XSync(d, False);
  pause_ms(300);
  for (int y = start_y; y >= top_y; y -= 40) {
    XTestFakeMotionEvent(d, -1, sx, y, 0);
    XSync(d, False);
    pause_ms(30);
  }
  XTestFakeMotionEvent(d, -1, sx, top_y, 0);
  XSync(d, False);

  Window catcher = None;
  for (double until = now_s() + 10; catcher == None && now_s() < until; pause_ms(50)) {
    Window w = drop_target_at(sx, top_y);
    if (w != None && w != before) catcher = w;
  }
  int ok = 0;
  if (catcher == None) {
    fprintf(stderr, "xdrag: no drop catcher came up under the pointer\n");
  } else {
    send(catcher, "XdndEnter", 5L << 24, (long)atom("text/uri-list"), 0, 0);
    send(catcher, "XdndPosition", 0, ((long)sx << 16) | top_y, CurrentTime, (long)atom("XdndActionCopy"));
    for (double until = now_s() + 5; !accepted && now_s() < until;) pause_ms(20);
    if (!accepted) fprintf(stderr, "xdrag: the catcher did not accept the files\n");
    send(catcher, "XdndDrop", 0, CurrentTime, 0, 0);
    for (double until = now_s() + 5; !finished && now_s() < until;) pause_ms(20);
    if (!finished) fprintf(stderr, "xdrag: the catcher did not finish the drop\n");
    ok = accepted && finished;
  }
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  pause_ms(100);
  XDestroyWindow(d, me);
  XCloseDisplay(d);
  return ok ? 0 : 1;
}
