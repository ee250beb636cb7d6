"""The program's own tray, end to end: the real executable on a private
desktop, once in an X tray (trayer) and once as a StatusNotifierItem, acted
on from outside with xdotool and gdbus and checked from outside."""

import glob
import os
import re
import socket
import subprocess
import unittest

from desktop import DEADLINE, Session, wait_for
from sni_client import ITEM, MENU, SniClient

PROGRAM = os.environ["TRAY_PROGRAM"]
SOCKET = "/tmp/pl_radiovelmora_tray_si.sock"
TITLE = "Radio Velmora"
# The program's three windows at scale 1, by label.
SIZES = {"main": (340, 410), "hover": (326, 112), "notification": (310, 86)}
START_TOOLTIP = "Radio Velmora\nRadio Velmora\nStop"
# Menu entries that keyboard navigation reaches, separators skipped.
POSITION = {"autostart": 4, "quit": 6}


def instance_running():
    """Whether a program answers on the single-instance socket (a file that
    a killed one left behind is no instance)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(SOCKET)
        except OSError:
            return False
    return True


def popup_position(anchor, work_area, tray):
    """Where the popup opens: under an icon rectangle, or above a pointer."""
    width, height = SIZES["main"]
    margin = inset = 12
    left, top, area_width, area_height = work_area
    right, bottom = left + area_width, top + area_height
    if tray:
        x, y, w, h = anchor
        cx, py = x + w / 2, y + h + margin
    else:
        cx, pointer_y = anchor
        py = pointer_y - height - margin
        if py < top:
            py = pointer_y + margin
    if py + height > bottom:
        py = bottom - height - margin
    px = min(max(cx - width / 2, left + inset), max(right - width - inset, left + inset))
    py = min(max(py, top + inset), max(bottom - height - inset, top + inset))
    return round(px), round(py)


class Program(unittest.TestCase):
    def start_session(self):
        self.assertFalse(instance_running(), "another instance of the program holds " + SOCKET)
        self.session = Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)

    def start_program(self):
        self.program = self.session.spawn([PROGRAM], env=dict(
            self.session.env, SHELL_TRAY_TOOLTIP_PROPERTY="1"))
        self.windows = wait_for(self.find_windows, "the program's windows", timeout=30)

    def find_windows(self):
        found = {}
        out = self.session.output(["xdotool", "search", "--name", "^%s$" % TITLE])
        for window in map(int, out.split()):
            size = self.session.geometry(window)[2:]
            found.update({label: window for label, wanted in SIZES.items() if size == wanted})
        return found if len(found) == len(SIZES) else None

    def visible(self, label):
        out = self.session.output(["xwininfo", "-id", str(self.windows[label])])
        return "IsViewable" in out

    def wait_visible(self, label, shown=True):
        wait_for(lambda: self.visible(label) == shown,
                 "%s to be %s" % (label, "shown" if shown else "hidden"))

    def position(self, label):
        return self.session.geometry(self.windows[label])[:2]

    def work_area(self):
        out = self.session.output(["xprop", "-root", "_NET_WORKAREA"])
        return tuple(int(v) for v in re.findall(r"-?\d+", out.split("=", 1)[1])[:4])

    def wait_exit_without_socket(self):
        self.assertEqual(self.program.wait(timeout=DEADLINE), 0)
        self.assertFalse(os.path.exists(SOCKET))

    def find_plug(self):
        # The icon is titled with the product's name, which stays fixed.
        for window in self.session.windows_named("Radio Velmora Tray"):
            if "_SHELL_TRAY_TOOLTIP(" in self.tooltip_of(window):
                return window
        return None

    def tooltip_of(self, window):
        return self.session.output(["xprop", "-id", str(window), "_SHELL_TRAY_TOOLTIP"])


class ProgramInAnXTray(Program):
    def setUp(self):
        self.start_session()
        self.session.start_trayer()
        self.start_program()
        self.plug = wait_for(self.find_plug, "the tray icon")

    def icon(self):
        return self.session.geometry(self.plug)

    def point_at_icon(self):
        x, y, width, height = self.icon()
        self.session.xdotool("mousemove", str(x + width // 2), str(y + height // 2))

    def choose(self, entry):
        self.point_at_icon()
        self.session.xdotool("click", "3")
        wait_for(self.menu_open, "the menu")
        self.session.xdotool("key", *(["Down"] * POSITION[entry]), "Return")

    def menu_open(self):
        out = self.session.output(["xdotool", "search", "--onlyvisible", "--class",
                                   "pl.radiovelmora.tray"])
        return any(self.session.geometry(w)[2:] not in SIZES.values() and
                   self.session.geometry(w)[2] > 100 for w in map(int, out.split()))

    def test_at_start_the_icon_has_its_tooltip_and_no_window_shows(self):
        self.assertIn('"Radio Velmora\\nRadio Velmora\\nStop"', self.tooltip_of(self.plug))
        for label in SIZES:
            self.assertFalse(self.visible(label), label)

    def test_a_left_click_opens_the_popup_under_the_icon_and_a_second_closes_it(self):
        self.point_at_icon()
        self.session.xdotool("click", "1")
        self.wait_visible("main")
        self.assertEqual(self.position("main"),
                         popup_position(self.icon(), self.work_area(), tray=True))
        self.session.xdotool("click", "1")
        self.wait_visible("main", False)

    def test_resting_on_the_icon_shows_the_hover_card_and_leaving_hides_it(self):
        self.point_at_icon()
        self.wait_visible("hover")
        self.session.xdotool("mousemove", "300", "600")
        self.wait_visible("hover", False)

    def test_the_menu_toggles_start_at_login_and_quits(self):
        entries = os.path.join(self.session.env["XDG_CONFIG_HOME"], "autostart", "*.desktop")
        self.choose("autostart")
        wait_for(lambda: glob.glob(entries), "the start-at-login entry")
        self.choose("autostart")
        wait_for(lambda: not glob.glob(entries), "the entry to go")
        self.assertTrue(os.path.exists(SOCKET))
        self.choose("quit")
        self.wait_exit_without_socket()


class ProgramAsAStatusNotifierItem(SniClient, Program):
    def setUp(self):
        self.start_session()
        self.watcher = self.start_watcher("--host")
        self.start_program()
        self.name = self.wait_registered()

    def test_the_item_shows_the_tooltip_and_the_menu(self):
        self.assertEqual(self.item_property(self.name, "ToolTip")[2], START_TOOLTIP)
        self.assertEqual(self.shown_menu(self.name), MENU)

    def test_activate_opens_the_popup_above_the_pointer(self):
        self.session.xdotool("mousemove", "1000", "500")
        self.gdbus("-d", self.name, "-o", "/StatusNotifierItem", "-m", ITEM + ".Activate",
                   "1000", "500")
        self.wait_visible("main")
        self.assertEqual(self.position("main"),
                         popup_position((1000, 500), self.work_area(), tray=False))

    def test_the_tooltip_has_no_text_while_the_popup_is_shown(self):
        signals = self.tooltip_signals(self.name)
        for shown, tooltip in ((True, ("", "")), (False, (START_TOOLTIP, ""))):
            with self.subTest(shown=shown):
                mark = signals.mark()
                self.gdbus("-d", self.name, "-o", "/StatusNotifierItem", "-m",
                           ITEM + ".Activate", "1000", "500")
                self.wait_visible("main", shown)
                signals.wait_line(r"member=NewToolTip$", after=mark)
                self.assertEqual(self.shown_tooltip(self.name), tooltip)

    def test_choosing_quit_ends_the_program(self):
        quit_id = next(item for item, props in self.layout(self.name)
                       if props.get("label") == "Zamknij")
        self.gdbus("-d", self.name, "-o", "/MenuBar", "-m", "com.canonical.dbusmenu.Event",
                   str(quit_id), "clicked", "<int32 0>", "0")
        self.wait_exit_without_socket()


if __name__ == "__main__":
    unittest.main()
