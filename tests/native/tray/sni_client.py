"""A client's view of StatusNotifierItems for the tray tests: the stand-in
watcher, gdbus calls, and the item's properties and menu read over D-Bus."""

import os
import re
import subprocess

import dbus

from desktop import DEADLINE, Lines, wait_for

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")
ITEM = "org.kde.StatusNotifierItem"
WATCHER_NAME = "org.kde.StatusNotifierWatcher"
# The program's menu as a host shows it: (kind, label), top to bottom.
MENU = [
    ("standard", "Pokaż okno"), ("standard", "Odtwórz"), ("separator", None),
    ("standard", "Odśwież informacje"), ("checkmark", "Uruchamiaj przy starcie systemu"),
    ("separator", None), ("standard", "Strona Radio Velmora"), ("standard", "Zamknij"),
]


class SniClient:
    """Mixed into a TestCase that has a desktop `session`."""

    def start_watcher(self, *flags):
        watcher = self.session.spawn(["/usr/bin/python3", WATCHER, *flags],
                                     stdout=subprocess.PIPE, text=True)
        Lines(watcher.stdout).wait_line("^ready$")
        return watcher

    def gdbus(self, *args):
        result = subprocess.run(["gdbus", "call", "--session", *args], env=self.session.env,
                                capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def bus(self):
        if not hasattr(self, "_bus"):
            self._bus = dbus.bus.BusConnection(self.session.env["DBUS_SESSION_BUS_ADDRESS"])
            self.addCleanup(self._bus.close)
        return self._bus

    def registered_items(self):
        reply = self.gdbus("-d", WATCHER_NAME, "-o", "/StatusNotifierWatcher", "-m",
                           "org.freedesktop.DBus.Properties.Get", WATCHER_NAME,
                           "RegisteredStatusNotifierItems")
        return re.findall(r"'([^']+)'", reply)

    def wait_registered(self):
        return wait_for(self.registered_items, "the item to register")[0]

    def item_property(self, name, prop):
        item = self.bus().get_object(name, "/StatusNotifierItem")
        return item.Get(ITEM, prop, dbus_interface=dbus.PROPERTIES_IFACE)

    def tooltip_signals(self, name):
        """The item's NewToolTip signals as a monitor sees them, from now on."""
        # The bus itself filters for a monitor, and the monitor's own name is
        # taken away only once it is one: from that line on nothing is missed.
        rule = ("type='signal',sender='%s',path='/StatusNotifierItem',"
                "interface='%s',member='NewToolTip'" % (name, ITEM))
        monitor = self.session.spawn(["dbus-monitor", "--session", "--monitor", rule],
                                     stdout=subprocess.PIPE, text=True)
        signals = Lines(monitor.stdout)
        signals.wait_line(r"member=NameLost$")
        return signals

    def wait_tooltip_signals(self, signals, count):
        """Waits until `count` NewToolTip signals came in all."""
        wait_for(lambda: len(signals.lines_after(0, r"member=NewToolTip$")) >= count,
                 "NewToolTip number %d" % count)

    def shown_tooltip(self, name):
        """The tooltip's (title, description) as a host reads them."""
        _, pixmaps, title, description = self.item_property(name, "ToolTip")
        self.assertEqual(list(pixmaps), [])
        return str(title), str(description)

    def layout(self, name):
        menu = self.bus().get_object(name, "/MenuBar")
        _, (_, _, children) = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
        return [(int(child[0]), dict(child[1])) for child in children]

    def entry_id(self, name, label):
        return next(item for item, props in self.layout(name) if props.get("label") == label)

    def shown_menu(self, name):
        return [(props.get("toggle-type", props.get("type", "standard")), props.get("label"))
                for _, props in self.layout(name)]
