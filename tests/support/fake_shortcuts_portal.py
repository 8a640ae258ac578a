"""A stand-in for the desktop portal's GlobalShortcuts interface, and the host registry beside it,
on the session bus (org.freedesktop.portal.Desktop), for tests on machines whose portal has none.
Requests answer through Response signals on Request objects at the documented paths, sessions are
Session objects, presses come as Activated and Deactivated.

usage: fake_shortcuts_portal.py MODE [TRIGGER]
  bind     binds each shortcut asked for to TRIGGER ("Ctrl+Alt+K" unless given), whatever was
           preferred: the desktop decides
  later    as bind, but answers only when told "answer" (a user taking their time)
  refuse   answers a bind with response 1 (the user said no)
  nothing  answers a bind with success and no shortcut bound
  silent   accepts a bind and never answers it
  old      a portal without GlobalShortcuts or the registry, as Debian 12's

It prints "ready" once it owns the name and then what it was asked ("register APP_ID",
"bind ID description=… preferred=…", "closed"), one line each, and obeys lines on stdin:
  answer            answers the binds held in "later" mode
  activate [ID]     Activated then Deactivated for ID (the first bound shortcut by default)
  change TRIGGER    ShortcutsChanged with the bound shortcuts now on TRIGGER ("" for none)
  end               the portal closes the session itself (Session's Closed)
It ends when stdin closes."""

import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"

MODE = sys.argv[1]
TRIGGER = sys.argv[2] if len(sys.argv) > 2 else "Ctrl+Alt+K"


def say(line):
    print(line, flush=True)


def object_path(kind, sender, token):
    return f"{PATH}/{kind}/{sender[1:].replace('.', '_')}/{token}"


def vardict(values=None):
    return dbus.Dictionary(values or {}, signature="sv")


def shortcut_list(entries):
    return dbus.Array([dbus.Struct((sid, vardict(d))) for sid, d in entries], signature="(sa{sv})")


class Request(dbus.service.Object):
    """Answers once, a moment after the call that made it has returned its path."""

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    def answer(self, code, results):
        def send():
            self.Response(dbus.UInt32(code), vardict(results))
            self.remove_from_connection()
            return False
        GLib.timeout_add(20, send)

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method("org.freedesktop.portal.Request")
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.bound = []          # [(id, description)]
        self.held = None         # the bind request waiting for "answer"
        self.open = True

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        say("closed")
        self.open = False
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = {}

    def new_request(self, sender, options):
        token = str(options.get("handle_token", f"t{time.monotonic_ns()}"))
        return Request(self.bus, object_path("request", sender, token))

    def session_of(self, handle):
        session = self.sessions.get(str(handle))
        if not session or not session.open:
            raise dbus.exceptions.DBusException("no such session", name="org.freedesktop.DBus.Error.InvalidArgs")
        return session

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version" and MODE != "old":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException(f"No such interface “{interface}”",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(REGISTRY, in_signature="sa{sv}")
    def Register(self, app_id, options):
        if MODE == "old":
            raise dbus.exceptions.DBusException("No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        say(f"register {app_id}")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        if MODE == "old":
            raise dbus.exceptions.DBusException("No such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        request = self.new_request(sender, options)
        path = object_path("session", sender, str(options["session_handle_token"]))
        self.sessions[path] = Session(self.bus, path)
        request.answer(0, {"session_handle": dbus.String(path)})
        return dbus.ObjectPath(request.path)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, handle, shortcuts, parent_window, options, sender):
        session = self.session_of(handle)
        request = self.new_request(sender, options)
        for sid, details in shortcuts:
            say(f"bind {sid} description={details.get('description', '')} "
                f"preferred={details.get('preferred_trigger', '')}")
        if MODE in ("bind", "later"):
            session.bound = [(str(sid), str(details.get("description", ""))) for sid, details in shortcuts]
            if MODE == "bind":
                request.answer(0, {"shortcuts": self.described(session)})
            else:
                session.held = request
        elif MODE == "refuse":
            request.answer(1, {})
        elif MODE == "nothing":
            request.answer(0, {"shortcuts": shortcut_list([])})
        return dbus.ObjectPath(request.path)

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, handle, options, sender):
        session = self.session_of(handle)
        request = self.new_request(sender, options)
        request.answer(0, {"shortcuts": self.described(session)})
        return dbus.ObjectPath(request.path)

    def described(self, session):
        return shortcut_list([(sid, {"description": desc, "trigger_description": TRIGGER})
                              for sid, desc in session.bound])

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    def command(self, line):
        global TRIGGER
        word, _, rest = line.strip().partition(" ")
        for path, session in list(self.sessions.items()):
            if not session.open:
                continue
            if word == "activate":
                sid = rest or (session.bound[0][0] if session.bound else "")
                stamp = dbus.UInt64(int(time.monotonic() * 1000))
                self.Activated(dbus.ObjectPath(path), sid, stamp, vardict())
                self.Deactivated(dbus.ObjectPath(path), sid, stamp, vardict())
            elif word == "change":
                TRIGGER = rest
                self.ShortcutsChanged(dbus.ObjectPath(path), self.described(session))
            elif word == "answer" and session.held:
                session.held.answer(0, {"shortcuts": self.described(session)})
                session.held = None
            elif word == "end":
                session.open = False
                session.Closed(vardict())
                session.remove_from_connection()
        say(f"did {word}")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    pending = b""

    # Read from the descriptor itself: a buffered readline would keep a second line that came in
    # the same write where no watch sees it.
    def on_input(source, condition):
        nonlocal pending
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            portal.command(line.decode())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    loop.run()
    del name


main()
