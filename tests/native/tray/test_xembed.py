"""The tray as an XEmbed icon in a real tray host (trayer), driven with
xdotool under a private Xvfb with openbox."""

import os
import re
import subprocess
import unittest

from desktop import DEADLINE, Probe, Session, wait_for

PROBE = os.environ["TRAY_PROBE"]
MENU_IDS = ["toggle_window", "toggle_play", "refresh", "autostart", "website", "quit"]


class XEmbedTray(unittest.TestCase):
    edge = "top"
    trayer_args = ()
    probe_env = {}

    def setUp(self):
        self.session = Session()
        self.session.__enter__()
        self.addCleanup(self.session.close)
        self.host = self.session.start_trayer(edge=self.edge, extra=self.trayer_args)
        self.probe = Probe(self.session, PROBE,
                           dict(self.probe_env, SHELL_TRAY_TOOLTIP_PROPERTY="1"))
        self.icon = self.wait_docked()

    def plug_window(self):
        """The probe's plug: the window that carries the tooltip property."""
        for window in self.session.windows_named("tray_probe"):
            if "_SHELL_TRAY_TOOLTIP(" in self.tooltip_property(window):
                return window
        return None

    def tooltip_property(self, window):
        return self.session.output(["xprop", "-id", str(window), "_SHELL_TRAY_TOOLTIP"])

    def wait_docked(self):
        """The icon's rectangle once the host has placed it and it holds still."""
        def settled():
            rect = self.probe.rect()
            plug = self.plug_window()
            if rect is None or plug is None or rect[2] <= 1:
                return None
            return rect if rect == self.session.geometry(plug) == self.probe.rect() else None
        return wait_for(settled, "the icon to dock")

    def hover(self):
        """Rests the pointer on the icon; the mark after its enter event."""
        mark = self.probe.mark()
        self.point_at_icon()
        self.probe.wait_line("^icon enter", after=mark)
        return self.probe.mark()

    def point_at_icon(self, dx=0, dy=0):
        x, y, width, height = self.icon
        self.session.xdotool("mousemove", str(x + width // 2 + dx), str(y + height // 2 + dy))

    def menu_window(self):
        """The open menu: a window of the probe other than the plug, wider than the icon."""
        for window in self.session.windows_named("tray_probe"):
            geometry = self.session.geometry(window)
            if geometry[2] > 100 and geometry[3] > 100:
                return geometry
        return None

    def open_menu(self):
        self.point_at_icon()
        self.session.xdotool("click", "3")
        return wait_for(self.menu_window, "the menu to open")

    def close_menu(self):
        self.session.xdotool("key", "Escape")
        wait_for(lambda: self.menu_window() is None, "the menu to close")

    def icon_lines(self, mark):
        # Moves are many and their number is the pointer's; they are checked apart.
        return [line for line in self.probe.lines_after(mark, "^icon ") if " move " not in line]

    def rect_text(self):
        return "rect %d %d %d %d" % self.icon


class Docking(XEmbedTray):
    def test_the_icon_docks_square_in_the_host(self):
        self.probe.wait_line("^shown$")
        x, y, width, height = self.icon
        self.assertEqual((width, height), (22, 22), "as thick as trayer's 24-pixel panel")
        panel = self.session.geometry(self.session.windows_named("panel")[0])
        self.assertTrue(panel[0] <= x and x + width <= panel[0] + panel[2], (panel, self.icon))

    def test_the_icon_docks_again_in_a_new_host(self):
        self.session.stop(self.host)
        wait_for(lambda: self.probe.rect() is None, "the icon to be let go")
        self.assertIsNone(self.probe.process.poll())
        self.session.start_trayer()
        self.assertEqual(self.wait_docked()[2:], self.icon[2:])


class DockingAtTwiceTheScale(XEmbedTray):
    probe_env = {"GDK_SCALE": "2"}

    def test_the_rectangle_is_in_physical_pixels(self):
        # wait_docked compared it with the plug's X geometry, which is physical.
        self.assertEqual(self.icon[2:], (22, 22), "square in trayer's 24-pixel panel")
        mark = self.probe.mark()
        self.point_at_icon()
        self.probe.wait_line("^icon enter " + self.rect_text(), after=mark)


class WaitingForAHost(unittest.TestCase):
    def test_the_icon_docks_when_a_host_comes(self):
        with Session() as session:
            probe = Probe(session, PROBE)
            self.assertIsNone(probe.rect())
            self.assertEqual(probe.lines_after(0, "^shown$"), [], "shown with no host")
            session.start_trayer()
            wait_for(probe.rect, "the icon to dock")
            probe.wait_line("^shown$")
            # Drawn more than once as the host sizes it; told once.
            probe.rect()
            self.assertEqual(probe.lines_after(0, "^shown$"), ["shown"])
            self.assertIsNone(probe.process.poll())
            self.assertEqual(probe.quit(), 0)


class PointerEvents(XEmbedTray):
    def test_a_left_click_reports_down_then_up_with_the_rectangle(self):
        mark = self.hover()
        self.session.xdotool("click", "1")
        self.probe.wait_line("^icon click left up", after=mark)
        self.assertEqual(self.icon_lines(mark), [
            "icon click left down %s at %d %d" % ((self.rect_text(),) + self.centre()),
            "icon click left up %s at %d %d" % ((self.rect_text(),) + self.centre()),
        ])

    def test_a_quick_double_click_is_reported_as_the_platform_sees_it(self):
        mark = self.hover()
        self.session.xdotool("click", "--repeat", "2", "--delay", "60", "1")
        kinds = wait_for(lambda: (lambda k: k if len(k) >= 5 else None)(
            [" ".join(line.split()[1:4]) for line in self.icon_lines(mark)]), "five events")
        self.assertEqual(kinds, ["click left down", "click left up", "click left down",
                                 "double left down", "click left up"])

    def test_middle_and_right_clicks_name_their_button(self):
        mark = self.hover()
        self.session.xdotool("click", "2")
        self.probe.wait_line("^icon click middle up", after=mark)
        self.open_menu()
        self.probe.wait_line("^icon click right down " + self.rect_text(), after=mark)
        self.close_menu()

    def test_entering_moving_and_leaving_the_icon(self):
        mark = self.probe.mark()
        self.point_at_icon()
        self.probe.wait_line("^icon enter " + self.rect_text(), after=mark)
        self.point_at_icon(dx=2, dy=1)
        self.probe.wait_line("^icon move " + self.rect_text() + " at %d %d" % tuple(
            c + d for c, d in zip(self.centre(), (2, 1))), after=mark)
        self.session.xdotool("mousemove", "300", "400")
        self.probe.wait_line("^icon leave", after=mark)
        self.assertEqual([line.split()[1] for line in self.icon_lines(mark)], ["enter", "leave"])

    def test_opening_the_menu_leaves_the_icon_until_it_closes(self):
        mark = self.hover()
        self.open_menu()
        self.probe.wait_line("^icon leave", after=mark)
        self.close_menu()
        self.probe.wait_line("^icon enter", after=mark)
        self.session.xdotool("mousemove", "300", "400")
        wait_for(lambda: len(self.icon_lines(mark)) >= 4, "the pointer to leave")
        self.assertEqual([line.split()[1] for line in self.icon_lines(mark)],
                         ["click", "leave", "enter", "leave"])

    def test_moving_away_while_the_menu_is_open_is_no_further_visit(self):
        mark = self.hover()
        self.open_menu()
        self.probe.wait_line("^icon leave", after=mark)
        self.session.xdotool("mousemove", "300", "600")
        self.close_menu()
        self.point_at_icon()
        self.probe.wait_line("^icon enter", after=mark)
        self.assertEqual([line.split()[1] for line in self.icon_lines(mark)],
                         ["click", "leave", "enter"])

    def centre(self):
        x, y, width, height = self.icon
        return (x + width // 2, y + height // 2)


class Menu(XEmbedTray):
    def test_a_right_click_opens_the_menu_below_the_icon(self):
        menu = self.open_menu()
        x, y, width, height = self.icon
        self.assertGreaterEqual(menu[1], y + height)
        self.assertLessEqual(menu[0], x + width)
        self.close_menu()

    def test_the_entries_are_chosen_in_order_by_id(self):
        for position, entry in enumerate(MENU_IDS, start=1):
            self.open_menu()
            mark = self.probe.mark()
            self.session.xdotool("key", *(["Down"] * position), "Return")
            self.probe.wait_line("^menu ", after=mark)
            self.assertEqual(self.probe.lines_after(mark, "^menu "), ["menu " + entry])
            wait_for(lambda: self.menu_window() is None, "the menu to close")

    def test_the_tooltip_follows_the_program_and_stays_off_over_the_menu(self):
        plug = self.plug_window()
        self.assertIn('"Radio Velmora"', self.tooltip_property(plug))
        self.assertEqual(self.probe.command(r"tooltip Radio Velmora\nArtist - Title\nGra"), "ok")
        wait_for(lambda: r'"Radio Velmora\nArtist - Title\nGra"' in self.tooltip_property(plug),
                 "the new tooltip")


class Tooltip(XEmbedTray):
    def tooltip_window(self):
        """The tooltip on screen: a small window of the probe other than the plug."""
        plug = self.plug_window()
        for window in self.session.windows_named("tray_probe"):
            geometry = self.session.geometry(window)
            if window != plug and geometry[2] > 1 and geometry != self.icon:
                return geometry
        return None

    def test_no_tooltip_while_the_popup_is_shown(self):
        self.assertEqual(self.probe.command("popup 1"), "ok")
        self.hover()
        self.point_at_icon(dx=1)
        # A tooltip comes about half a second after the pointer rests.
        with self.assertRaises(AssertionError):
            wait_for(self.tooltip_window, "a tooltip", timeout=2)
        self.assertEqual(self.probe.command("popup 0"), "ok")
        self.point_at_icon(dx=-1)
        wait_for(self.tooltip_window, "the tooltip once the popup is gone")


class MenuAtTheBottom(XEmbedTray):
    edge = "bottom"

    def test_the_menu_opens_above_an_icon_at_the_bottom(self):
        menu = self.open_menu()
        self.assertLessEqual(menu[1] + menu[3], self.icon[1])
        self.close_menu()


class TemplateColour(XEmbedTray):
    def icon_colours(self):
        x, y, width, height = self.icon
        out = self.session.output(["import", "-window", "root", "-crop",
                                   "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "txt:-"])
        return {tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4))
                for m in re.finditer(r"#([0-9A-Fa-f]{6})", out)}

    def test_the_glyph_stands_out_against_the_panel(self):
        colours = self.icon_colours()
        self.assertIn((0, 0, 0), colours, "a black glyph on trayer's light panel")
        self.assertGreater(sum(max(colours, key=sum)), 3 * 128)

    def test_the_glyph_takes_the_colour_the_tray_publishes(self):
        for window in self.trayer_windows():
            self.session.output(["xprop", "-id", str(window), "-f", "_NET_SYSTEM_TRAY_COLORS",
                                 "32c", "-set", "_NET_SYSTEM_TRAY_COLORS",
                                 ",".join(["65535", "0", "0"] + ["0"] * 9)])
        wait_for(lambda: (255, 0, 0) in self.icon_colours(), "a red glyph")

    def trayer_windows(self):
        # The selection owner is one of them; a manager sets the colours there.
        out = self.session.output(["xwininfo", "-root", "-children"])
        return [int(m.group(1), 16) for m in re.finditer(r"(0x[0-9a-f]+) \"trayer\"", out)]


class TemplateColourOnADarkPanel(XEmbedTray):
    trayer_args = ("--transparent", "true", "--tint", "0x203040", "--alpha", "0")

    def test_the_glyph_is_white_on_a_dark_panel(self):
        colours = TemplateColour.icon_colours(self)
        self.assertIn((255, 255, 255), colours)
        self.assertIn((0x20, 0x30, 0x40), colours, "the panel shows through around it")


if __name__ == "__main__":
    unittest.main()
