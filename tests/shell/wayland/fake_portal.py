"""A desktop portal offering org.freedesktop.portal.RemoteDesktop, as far as a program that types
keys calls it: CreateSession, SelectDevices and Start each answer through a Request object's
Response signal, and NotifyKeyboardKeysym takes keys once a session has started. With PICTURES,
it offers org.freedesktop.portal.Screenshot too, handing over those files in turn. Every call is
written to LOG as a line of JSON.

usage: fake_portal.py MODE VERSION LOG [PICTURES...]
  MODE  accept     the user allows the keyboard
        refuse     the user cancels the dialog (response 1)
        silent     Start never answers
        keys-fail  allows, then refuses the letter keys
        revoke     allows, and the user stops each session after its first shortcut
        absent     the portal object has no RemoteDesktop interface
  VERSION  the interface's version; 2 and above hand out restore tokens for persist_mode 2
With FAKE_PORTAL_SCREENSHOT_WAIT=SECONDS in its environment, the first screenshot is answered
only after that long, as when GNOME first asks the user whether apps may take screenshots.

With FAKE_PORTAL_TYPIST set to a helper program (tests/shell/wayland/kwin_input.c), keys taken
are typed into the desktop through it, as a real portal's backend types them.

Prints "ready" once it owns the portal's bus name. FakePortal starts one for a test and reads
its log."""

import json
import os
import pathlib
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MODE, VERSION, LOG, PICTURES = "", 0, "", []
DESKTOP = "/org/freedesktop/portal/desktop"
RD = "org.freedesktop.portal.RemoteDesktop"
KEYBOARD = 1
# The paste shortcut as keysyms and states (1 down, 0 up), in the order it must arrive.
CTRL_DOWN, V_DOWN, V_UP, CTRL_UP = (0xffe3, 1), (0x76, 1), (0x76, 0), (0xffe3, 0)
SHORTCUT = [CTRL_DOWN, V_DOWN, V_UP, CTRL_UP]
# The evdev codes of those keysyms, for the typist.
EVDEV = {0xffe3: 29, 0x76: 47}
typist = None


def record(**entry):
    with open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.Int32)):
        return int(value)
    return str(value)


def sender_element(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method("org.freedesktop.portal.Request")
    def Close(self):
        record(call="Request.Close", path=self.path)
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.started = False
        self.keys = 0

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        record(call="Session.Close", path=self.path)
        sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass


sessions = {}
tokens_given = [0]


class Desktop(dbus.service.Object):
    screenshots_answered = []  # one entry per screenshot answered so far

    def request(self, sender, options, code, results, after_ms=50):
        path = f"{DESKTOP}/request/{sender_element(sender)}/{options['handle_token']}"
        req = Request(self.connection, path)
        if code is not None:
            # After the method's reply, as a portal that asks the user would.
            GLib.timeout_add(after_ms, lambda: (req.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv")),
                                          req.remove_from_connection(), False)[-1])
        return dbus.ObjectPath(path)

    @dbus.service.method(RD, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        record(call="CreateSession", options=plain(options))
        path = f"{DESKTOP}/session/{sender_element(sender)}/{options['session_handle_token']}"
        sessions[path] = Session(self.connection, path)
        return self.request(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(RD, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        record(call="SelectDevices", session=str(session), options=plain(options))
        return self.request(sender, options, 0 if str(session) in sessions else 2, {})

    @dbus.service.method(RD, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        record(call="Start", session=str(session))
        if MODE == "silent":
            return self.request(sender, options, None, {})
        if MODE == "refuse":
            return self.request(sender, options, 1, {})
        sessions[str(session)].started = True
        results = {"devices": dbus.UInt32(KEYBOARD)}
        if VERSION >= 2:
            tokens_given[0] += 1
            results["restore_token"] = dbus.String(f"tok-{tokens_given[0]}")
        return self.request(sender, options, 0, results)

    @dbus.service.method(RD, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        record(call="key", keysym=int(keysym), state=int(state))
        s = sessions.get(str(session))
        if not s or not s.started:
            raise dbus.exceptions.DBusException("no started session", name="org.freedesktop.DBus.Error.AccessDenied")
        if MODE == "keys-fail" and keysym != 0xffe3:
            raise dbus.exceptions.DBusException("keys refused", name="org.freedesktop.DBus.Error.Failed")
        s.keys += 1
        if typist and int(keysym) in EVDEV:
            typist.stdin.write(f"{'keydown' if state else 'keyup'} {EVDEV[int(keysym)]}\n")
            typist.stdin.flush()
            typist.stdout.readline()
        if MODE == "revoke" and s.keys == len(SHORTCUT):
            record(call="revoked", path=s.path)
            sessions.pop(s.path)
            s.Closed({})

    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        record(call="Screenshot", options=plain(options))
        if not PICTURES:
            raise dbus.exceptions.DBusException("no screenshots", name="org.freedesktop.DBus.Error.UnknownMethod")
        first = not self.screenshots_answered
        self.screenshots_answered.append(True)
        wait_ms = int(float(os.environ.get("FAKE_PORTAL_SCREENSHOT_WAIT", "0")) * 1000) if first else 0
        return self.request(sender, options, 0, {"uri": dbus.String(pathlib.Path(PICTURES.pop(0)).as_uri())},
                            max(50, wait_ms))

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        record(call="Get", interface=str(interface), name=str(name))
        if interface != RD or MODE == "absent":
            raise dbus.exceptions.DBusException(f"no interface {interface}",
                                                name="org.freedesktop.DBus.Error.UnknownInterface")
        if name == "version":
            return dbus.UInt32(VERSION)
        if name == "AvailableDeviceTypes":
            return dbus.UInt32(KEYBOARD | 2)
        raise dbus.exceptions.DBusException(name, name="org.freedesktop.DBus.Error.UnknownProperty")


class FakePortal:
    """The fake in a process of its own on the session bus of the caller's environment."""

    def __init__(self, mode, version, folder, pictures=(), screenshot_wait=0):
        self.log = os.path.join(folder, f"portal-{mode}-{version}.log")
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), mode, str(version), self.log,
                                      *pictures], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     env={**os.environ, "FAKE_PORTAL_SCREENSHOT_WAIT": str(screenshot_wait)})
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the fake portal did not start")

    def calls(self, name=None):
        if not os.path.exists(self.log):
            return []
        entries = [json.loads(line) for line in open(self.log)]
        return [e for e in entries if name is None or e["call"] == name]

    def keys(self):
        return [(e["keysym"], e["state"]) for e in self.calls("key")]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def main():
    global MODE, VERSION, LOG, PICTURES, typist
    MODE, VERSION, LOG, PICTURES = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    if os.environ.get("FAKE_PORTAL_TYPIST"):
        typist = subprocess.Popen([os.environ["FAKE_PORTAL_TYPIST"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Desktop(bus, DESKTOP)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *_: loop.quit())
    loop.run()
    del name


if __name__ == "__main__":
    main()
