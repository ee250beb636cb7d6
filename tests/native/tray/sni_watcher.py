#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for the tray tests.

Owns org.kde.StatusNotifierWatcher on the session bus and keeps the items
and hosts that register. With --host it registers a host of its own at
start; without, a test registers one with RegisterStatusNotifierHost. With
--proxy it also owns org.kde.xembedsniproxy, as KDE's proxy does. Prints
"ready" once its names are owned."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.hosts = []
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus")

    def _owner_changed(self, name, old, new):
        if new:
            return
        for service in [s for s in self.items if s.split("/")[0] in (name, old)]:
            self.items.remove(service)
            self.StatusNotifierItemUnregistered(service)
        if name in self.hosts:
            self.hosts.remove(name)
            self.StatusNotifierHostUnregistered()

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A bus name, or a path on the sender's own connection.
        if service.startswith("/"):
            service = sender + service
        if service not in self.items:
            self.items.append(service)
            self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        if service not in self.hosts:
            self.hosts.append(service)
            self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != WATCHER:
            raise dbus.exceptions.DBusException("no such interface " + interface)
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(bool(self.hosts)),
            "ProtocolVersion": dbus.Int32(0),
        }


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = [dbus.service.BusName(WATCHER, bus, do_not_queue=True)]
    watcher = Watcher(bus)
    if "--host" in sys.argv:
        watcher.RegisterStatusNotifierHost("org.kde.StatusNotifierHost-stand-in")
    if "--proxy" in sys.argv:
        names.append(dbus.service.BusName("org.kde.xembedsniproxy", bus, do_not_queue=True))
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
