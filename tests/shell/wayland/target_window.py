"""A plain window for the island to float over: filled with one colour, it writes a line to a
file for every press of the left button ("press X Y"), every key ("key NAME", with " ctrl"
while Control is held), and every gain and loss of the keyboard ("focus in", "focus out"). Run with
GDK_BACKEND=wayland for a native Wayland window, x11 for an XWayland one. With a fourth argument,
a file path, the window is a drag source of that file. With TARGET_MAXIMIZED=1 in the
environment the window asks to be maximised (a stacking desktop would place it anywhere), with
TARGET_ABOVE=1 to be kept above others (a maximised one raised by a click would hide it), with
TARGET_GEOMETRY=WxH+X+Y it takes that place and size itself (a display without a window manager
places nothing); with TARGET_PASTES=1 it pastes on Ctrl+V as an app does, reading the clipboard,
and writes "paste TEXT"; TARGET_PASTE_DELAY_MS reads it that much later, as a busy app may; with
TARGET_COPIES=WORDS it copies "WORDS N" on Ctrl+C, N counting the copies from 1, and writes
"copy WORDS N"."""

import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

name, colour, out_path = sys.argv[1], sys.argv[2], sys.argv[3]
# The Wayland app id, by which the test finds the window in the compositor's tree.
GLib.set_prgname(name)
out = open(out_path, "a", buffering=1)
win = Gtk.Window(title=name)
area = Gtk.DrawingArea()
area.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
rgba = Gdk.RGBA()
rgba.parse(colour)


def draw(widget, cr):
    cr.set_source_rgb(rgba.red, rgba.green, rgba.blue)
    cr.paint()


def press(widget, event):
    if event.button == 1:
        x, y = widget.translate_coordinates(win, int(event.x), int(event.y))
        out.write(f"press {x} {y}\n")


copies = []


def key(widget, event):
    ctrl = " ctrl" if event.state & Gdk.ModifierType.CONTROL_MASK else ""
    out.write(f"key {Gdk.keyval_name(event.keyval)}{ctrl}\n")
    if ctrl and event.keyval == Gdk.KEY_v and os.environ.get("TARGET_PASTES") == "1":
        def read():
            Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).request_text(lambda c, text: out.write(f"paste {text}\n"))
            return False
        GLib.timeout_add(int(os.environ.get("TARGET_PASTE_DELAY_MS", "0")), read)
    if ctrl and event.keyval == Gdk.KEY_c and os.environ.get("TARGET_COPIES"):
        copies.append(f"{os.environ['TARGET_COPIES']} {len(copies) + 1}")
        Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(copies[-1], -1)
        out.write(f"copy {copies[-1]}\n")


if len(sys.argv) > 4:
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY)
    area.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris([f"file://{sys.argv[4]}"]))

    def drag_begin(widget, context):
        out.write("drag begin\n")
        # What the window under the pointer last said it would do with the drop (0: refuse it).
        context.connect("action-changed", lambda c, action: out.write(f"drag action {int(action)}\n"))
    area.connect("drag-begin", drag_begin)
    # How a drag ended, for a drop that never arrived: refused, cancelled, or no target at all.
    area.connect("drag-failed", lambda w, ctx, result: out.write(f"drag failed {result.value_nick}\n") and False)
    area.connect("drag-end", lambda *a: out.write("drag end\n"))

area.connect("draw", draw)
area.connect("button-press-event", press)
win.connect("key-press-event", key)
win.connect("focus-in-event", lambda *a: out.write("focus in\n"))
win.connect("focus-out-event", lambda *a: out.write("focus out\n"))
win.connect("destroy", Gtk.main_quit)
win.add(area)
if os.environ.get("TARGET_MAXIMIZED") == "1":
    # Without a title bar the area that records presses reaches the screen's top edge.
    win.set_decorated(False)
    win.maximize()
if os.environ.get("TARGET_ABOVE") == "1":
    win.set_keep_above(True)
if os.environ.get("TARGET_GEOMETRY"):
    size, x, y = os.environ["TARGET_GEOMETRY"].split("+")
    width, height = size.split("x")
    win.set_decorated(False)
    win.set_default_size(int(width), int(height))
    win.move(int(x), int(y))
win.show_all()
out.write("ready\n")
Gtk.main()
