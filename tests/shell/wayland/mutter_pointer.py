"""A pointer for a headless mutter, driven through mutter's own remote-desktop D-Bus interface:
reads commands from stdin and answers "ok" to each, or "error WHY" and ends.
  move X Y       to screen position (X, Y), in steps of at most 40 pixels
  press/release  the left button
  click          press and release
  key KEYSYM...  presses the keys of these X keysyms (numbers: 0xff1b is Escape) in order and
                 releases them in reverse: one key, or a chord such as Control and v
  keydown CODE / keyup CODE
                 presses or releases the key of this evdev code, as a portal's typist
                 (tests/shell/wayland/fake_portal.py) asks
Run as the compositor's uid with DBUS_SESSION_BUS_ADDRESS naming the compositor's own bus. With
the argument "keyboard" it only types: the pointer stays where it is.

Absolute motion would need a screen-cast stream (and so a PipeWire daemon); relative motion
needs neither. The pointer is first pushed into the top-left corner, where the compositor holds
it at (0, 0), and every later position is reached from the one before."""

import sys

from gi.repository import Gio, GLib

BTN_LEFT = 0x110
STEP = 40

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply="()"):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 60000, None)


SESSION_IFACE = "org.gnome.Mutter.RemoteDesktop.Session"


def main():
    try:
        session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                       reply="(o)").unpack()[0]
        call(session, SESSION_IFACE, "Start")
    except GLib.Error as e:
        print(f"error the remote-desktop session did not start: {e.message}", flush=True)
        return 1

    def relative(dx, dy):
        call(session, SESSION_IFACE, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    def button(pressed):
        call(session, SESSION_IFACE, "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, pressed)))

    def key(keysym, pressed):
        call(session, SESSION_IFACE, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def keycode(code, pressed):
        call(session, SESSION_IFACE, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    # Into the corner, in steps too: the compositor clamps every one at the screen's edge.
    for _ in range(0 if sys.argv[1:] == ["keyboard"] else 60):
        relative(-STEP, -STEP)
    at = [0, 0]
    for line in sys.stdin:
        words = line.split()
        try:
            if words[0] == "move":
                goal = [int(words[1]), int(words[2])]
                while at != goal:
                    step = [max(-STEP, min(STEP, g - a)) for g, a in zip(goal, at)]
                    relative(*step)
                    at = [a + s for a, s in zip(at, step)]
            elif words[0] in ("press", "release"):
                button(words[0] == "press")
            elif words[0] == "click":
                button(True)
                button(False)
            elif words[0] in ("keydown", "keyup"):
                keycode(int(words[1]), words[0] == "keydown")
            elif words[0] == "key":
                keysyms = [int(w, 0) for w in words[1:]]
                for keysym in keysyms:
                    key(keysym, True)
                for keysym in reversed(keysyms):
                    key(keysym, False)
            else:
                print(f"error unknown command {words[0]}", flush=True)
                return 1
        except GLib.Error as e:
            print(f"error {e.message}", flush=True)
            return 1
        print("ok", flush=True)
    call(session, SESSION_IFACE, "Stop")
    return 0


sys.exit(main())
