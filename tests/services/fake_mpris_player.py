#!/usr/bin/python3
"""A small MPRIS player on the session bus, driven by lines on standard input:
  track TITLE|ARTIST|ALBUM|LENGTH_US|ART_URL   new metadata
  play | pause | stop                           playback status
  seek POSITION_US                              jump (the Seeked signal)
  quit                                          leave the bus
It prints "ready" once its name is owned and "called NAME" for each control method."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"


class Player(dbus.service.Object):
    def __init__(self, bus, name):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.status = "Stopped"
        self.position = 0
        self.meta = dbus.Dictionary({}, signature="sv")
        self.name = name

    def root_props(self):
        return {"Identity": dbus.String("Fake " + self.name), "DesktopEntry": dbus.String(self.name),
                "CanQuit": False, "CanRaise": False, "HasTrackList": False,
                "SupportedUriSchemes": dbus.Array([], signature="s"),
                "SupportedMimeTypes": dbus.Array([], signature="s")}

    def player_props(self):
        return {"PlaybackStatus": self.status, "Metadata": self.meta, "Position": dbus.Int64(self.position),
                "Rate": 1.0, "Volume": 1.0, "CanGoNext": True, "CanGoPrevious": True, "CanPlay": True,
                "CanPause": True, "CanSeek": True, "CanControl": True}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.root_props() if iface == ROOT else self.player_props()

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    @dbus.service.signal(PLAYER, signature="x")
    def Seeked(self, position):
        pass

    def control(self, name):
        print("called " + name, flush=True)

    @dbus.service.method(PLAYER)
    def Next(self):
        self.control("Next")

    @dbus.service.method(PLAYER)
    def Previous(self):
        self.control("Previous")

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        self.control("PlayPause")

    def command(self, line):
        word, _, rest = line.strip().partition(" ")
        if word == "track":
            title, artist, album, length, art = (rest.split("|") + [""] * 5)[:5]
            meta = {"xesam:title": title, "xesam:artist": dbus.Array([artist], signature="s"),
                    "xesam:album": album, "mpris:length": dbus.Int64(int(length or 0))}
            if art:
                meta["mpris:artUrl"] = art
            self.meta = dbus.Dictionary(meta, signature="sv")
            self.position = 0
            self.PropertiesChanged(PLAYER, {"Metadata": self.meta}, [])
        elif word in ("play", "pause", "stop"):
            self.status = {"play": "Playing", "pause": "Paused", "stop": "Stopped"}[word]
            self.PropertiesChanged(PLAYER, {"PlaybackStatus": self.status}, [])
        elif word == "seek":
            self.position = int(rest)
            self.Seeked(dbus.Int64(self.position))
        elif word == "quit":
            loop.quit()


DBusGMainLoop(set_as_default=True)
name = sys.argv[1] if len(sys.argv) > 1 else "fakeplayer"
bus = dbus.SessionBus()
player = Player(bus, name)
owned = dbus.service.BusName(ROOT + "." + name, bus)
loop = GLib.MainLoop()


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    player.command(line)
    print("done", flush=True)
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
print("ready", flush=True)
loop.run()
