"""The tray as a StatusNotifierItem: a stand-in watcher on a private session
bus, the item driven and read from a client with gdbus."""

import os
import unittest

from desktop import Probe, Session, wait_for
from sni_client import ITEM, MENU, WATCHER_NAME, SniClient

PROBE = os.environ["TRAY_PROBE"]


class SniTray(SniClient, unittest.TestCase):
    watcher_flags = ["--host"]

    def setUp(self):
        self.session = Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.watcher = self.start_watcher(*self.watcher_flags)
        self.probe = Probe(self.session, PROBE)


class Registration(SniTray):
    watcher_flags = []

    def test_the_item_registers_once_a_host_is_there(self):
        self.assertEqual(self.registered_items(), [])
        self.gdbus("-d", WATCHER_NAME, "-o", "/StatusNotifierWatcher", "-m",
                   WATCHER_NAME + ".RegisterStatusNotifierHost", "org.kde.StatusNotifierHost-1")
        name = self.wait_registered()
        self.assertRegex(name, r"^org\.kde\.StatusNotifierItem-%d-\d+$" % self.probe.process.pid)
        self.assertIsNone(self.probe.rect(), "no rectangle without an X tray")

    def test_the_item_registers_again_with_a_new_watcher(self):
        self.session.stop(self.watcher)
        self.watcher = self.start_watcher("--host")
        self.wait_registered()
        self.session.stop(self.watcher)
        self.assertIsNone(self.probe.process.poll())
        self.watcher = self.start_watcher("--host")
        self.wait_registered()


class Item(SniTray):
    def test_the_item_describes_itself(self):
        name = self.wait_registered()
        for prop, expected in (("Category", "ApplicationStatus"), ("Id", "tray_probe"),
                               ("Status", "Active"), ("ItemIsMenu", False),
                               ("Menu", "/MenuBar"), ("WindowId", 0)):
            with self.subTest(prop):
                self.assertEqual(self.item_property(name, prop), expected)

    def test_the_icon_comes_as_argb_pixmaps_of_the_usual_sizes(self):
        name = self.wait_registered()
        self.assertEqual(self.item_property(name, "Status"), "Active")
        self.assertEqual(self.probe.lines_after(0, "^shown$"), [], "shown before its image was read")
        pixmaps = self.item_property(name, "IconPixmap")
        self.probe.wait_line("^shown$")
        self.assertEqual([(int(w), int(h)) for w, h, _ in pixmaps],
                         [(s, s) for s in (16, 22, 24, 32, 48)])
        for width, height, data in pixmaps:
            data = bytes(data)
            self.assertEqual(len(data), width * height * 4)
            pixel = lambda x, y: data[(y * width + x) * 4:(y * width + x) * 4 + 4]
            self.assertEqual(pixel(0, 0)[0], 0, "transparent corner")
            self.assertEqual(pixel(width // 2, height // 2)[0], 0, "the ring's hole")
            ring = pixel(width // 2, height // 6)
            self.assertGreater(ring[0], 128, "alpha comes first, in network order")

    def test_the_tooltip_follows_the_program_and_is_announced(self):
        name = self.wait_registered()
        self.assertEqual(self.item_property(name, "ToolTip")[2], "Radio Velmora")
        signals = self.tooltip_signals(name)
        self.assertEqual(self.probe.command(r"tooltip Radio Velmora\nArtist - Title\nGra"), "ok")
        signals.wait_line(r"member=NewToolTip$")
        self.assertEqual(self.item_property(name, "ToolTip")[2],
                         "Radio Velmora\nArtist - Title\nGra")

    def test_no_tooltip_text_while_the_popup_is_shown(self):
        name = self.wait_registered()
        signals = self.tooltip_signals(name)
        steps = (
            # command, tooltip (title, description) after it
            ("popup 1", ("", "")),
            (r"tooltip Radio Velmora\nArtist - Title\nGra", ("", "")),
            ("popup 0", ("Radio Velmora\nArtist - Title\nGra", "")),
            ("popup 1", ("", "")),
            ("popup 0", ("Radio Velmora\nArtist - Title\nGra", "")),
        )
        for count, (command, shown) in enumerate(steps, start=1):
            with self.subTest(command, step=count):
                self.assertEqual(self.probe.command(command), "ok")
                # The host refetches the tooltip only when the item says so.
                self.wait_tooltip_signals(signals, count)
                self.assertEqual(self.shown_tooltip(name), shown)
        self.assertEqual(len(signals.lines_after(0, r"member=NewToolTip$")), len(steps))

    def test_activate_is_a_left_click_at_the_pointer_without_a_rectangle(self):
        name = self.wait_registered()
        for method, button in (("Activate", "left"), ("SecondaryActivate", "middle")):
            mark = self.probe.mark()
            self.gdbus("-d", name, "-o", "/StatusNotifierItem", "-m", ITEM + "." + method,
                       "100", "5")
            self.probe.wait_line("^icon ", after=mark)
            self.assertEqual(self.probe.lines_after(mark, "^icon "),
                             ["icon click %s up rect 100 5 0 0 at 100 5" % button])


class Menu(SniTray):
    def test_the_layout_shows_the_entries_in_order(self):
        name = self.wait_registered()
        self.assertEqual(self.shown_menu(name), MENU)
        layout = self.layout(name)
        autostart = layout[4][1]
        self.assertEqual(int(autostart["toggle-state"]), 0)
        self.assertTrue(all(props.get("enabled", True) for _, props in layout))

    def test_a_click_reports_the_id_and_leaves_the_mark_to_the_program(self):
        name = self.wait_registered()
        autostart = self.entry_id(name, "Uruchamiaj przy starcie systemu")
        mark = self.probe.mark()
        self.gdbus("-d", name, "-o", "/MenuBar", "-m", "com.canonical.dbusmenu.Event",
                   str(autostart), "clicked", "<int32 0>", "0")
        self.probe.wait_line("^menu ", after=mark)
        self.assertEqual(self.probe.lines_after(mark, "^menu "), ["menu autostart"])
        self.assertEqual(int(dict(self.layout(name))[autostart]["toggle-state"]), 0)
        self.assertEqual(self.probe.command("check autostart 1"), "ok")
        self.assertEqual(int(dict(self.layout(name))[autostart]["toggle-state"]), 1)
        self.assertEqual(self.probe.lines_after(mark, "^menu "), ["menu autostart"],
                         "setting the mark is no choice of the entry")

    def test_texts_change_live(self):
        name = self.wait_registered()
        self.assertEqual(self.probe.command("text toggle_window Ukryj okno"), "ok")
        self.assertEqual(self.layout(name)[0][1]["label"], "Ukryj okno")
        self.assertEqual(self.probe.command("text toggle_play Zatrzymaj_teraz"), "ok")
        self.assertEqual(self.layout(name)[1][1]["label"], "Zatrzymaj__teraz",
                         "an underscore is shown, not taken for an access key")


class ChoosingTheProtocol(SniClient, unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def test_an_x_tray_comes_first_and_the_item_takes_over_when_it_goes(self):
        host = self.session.start_trayer()
        self.start_watcher("--host")
        probe = Probe(self.session, PROBE)
        wait_for(probe.rect, "the icon to dock")
        self.assertEqual(self.registered_items(), [])
        self.session.stop(host)
        wait_for(self.registered_items, "the item to register")
        self.assertIsNone(probe.rect())

    def test_an_x_tray_that_comes_later_takes_over_from_the_item(self):
        self.start_watcher("--host")
        probe = Probe(self.session, PROBE)
        wait_for(self.registered_items, "the item to register")
        self.session.start_trayer()
        wait_for(probe.rect, "the icon to dock")
        wait_for(lambda: self.registered_items() == [], "the item to go")

    def test_behind_kdes_proxy_the_item_is_used(self):
        self.session.start_trayer()
        self.start_watcher("--host", "--proxy")
        probe = Probe(self.session, PROBE)
        wait_for(self.registered_items, "the item to register")
        self.assertIsNone(probe.rect())


if __name__ == "__main__":
    unittest.main()
