"""The program on Debian's own tray hosts: lxqt-panel with only its
status-notifier plugin, xfce4-panel's notification area and tint2's systray,
each in a light and a dark theme of its own. The icon must stand out from
the panel on the screen, and on the light ones a click opens the popup next
to the icon, a second click closes it, and the menu's last entry quits."""

import os
import subprocess
import unittest

from desktop import DEADLINE, wait_for
from sni_client import WATCHER_NAME, SniClient
from test_program import POSITION, SIZES, Program

# Hosts start slowly on a loaded machine; every wait still has an end.
HOST_DEADLINE = 60
MIN_CONTRAST = 3.0
# Pixels closer than this (per channel) to the panel colour are panel.
PANEL_TOLERANCE = 12
# How far the popup may be from the icon and still be next to it.
NEXT_TO = 48
TINT2_THEMES = "/usr/share/tint2/horizontal-%s-opaque.tint2rc"

LXQT_PANEL = """[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
desktop=0

[statusnotifier]
type=statusnotifier
alignment=Right
"""

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="{dark}"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def configure_lxqt(config, theme):
    write(os.path.join(config, "lxqt", "lxqt.conf"), "[General]\ntheme=%s\n" % theme)
    write(os.path.join(config, "lxqt", "panel.conf"), LXQT_PANEL)
    return ["lxqt-panel"]


def configure_xfce(config, theme):
    write(os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"),
          XFCE_PANEL.format(dark="true" if theme == "dark" else "false"))
    return ["xfce4-panel", "--disable-wm-check"]


def configure_tint2(config, theme):
    # tint2's own light or dark theme, with the systray as its only item.
    with open(TINT2_THEMES % theme, encoding="utf-8") as shipped:
        lines = ["panel_items = S" if line.startswith("panel_items") else line
                 for line in shipped.read().splitlines()]
    path = os.path.join(config, "tint2", "tint2rc")
    write(path, "\n".join(lines) + "\n")
    return ["tint2", "-c", path]


class Host:
    def __init__(self, name, configure, panel_name, status_notifier):
        self.name = name
        self.configure = configure
        # The title of the panel's own window.
        self.panel_name = panel_name
        # Whether the host draws the item itself (else it docks the icon's window).
        self.status_notifier = status_notifier


HOSTS = [
    Host("lxqt", configure_lxqt, "LXQt Panel", True),
    Host("xfce", configure_xfce, "xfce4-panel", False),
    Host("tint2", configure_tint2, "tint2", False),
]
CASES = [(host, theme) for host in HOSTS for theme in ("light", "dark")]


def luminance(rgb):
    """WCAG's relative luminance of an 8-bit colour."""

    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    red, green, blue = rgb
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue)


def contrast(a, b):
    dark, light = sorted((luminance(a), luminance(b)))
    return (light + 0.05) / (dark + 0.05)


def screen_size(session):
    return tuple(map(int, session.output(["xdotool", "getdisplaygeometry"]).split()))


class Shot:
    """A rectangle of the screen as 8-bit RGB pixels."""

    def __init__(self, session, x, y, width, height):
        # Clipped to the screen, which `import` does not do for itself.
        screen_width, screen_height = screen_size(session)
        self.x, self.y = max(x, 0), max(y, 0)
        self.width = min(x + width, screen_width) - self.x
        self.height = min(y + height, screen_height) - self.y
        x, y, width, height = self.x, self.y, self.width, self.height
        data = subprocess.run(
            ["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
             "-depth", "8", "rgb:-"], env=session.env, capture_output=True, timeout=DEADLINE,
            check=True).stdout
        if len(data) != width * height * 3:
            raise AssertionError("a screenshot of %d bytes for %dx%d" % (len(data), width, height))
        self.data = data

    def __getitem__(self, point):
        x, y = point
        offset = ((y - self.y) * self.width + (x - self.x)) * 3
        return tuple(self.data[offset:offset + 3])

    def points(self, x, y, width, height):
        """The screen points of a rectangle, clipped to the shot."""
        return [(px, py)
                for py in range(max(y, self.y), min(y + height, self.y + self.height))
                for px in range(max(x, self.x), min(x + width, self.x + self.width))]


def changed_cell(before, after):
    """Where a host drew a new item on its panel: the pixels that differ
    between two shots of the panel, in the widest run of columns that have
    any (a panel may also draw a handle beside the plugin once it shows
    something). None while nothing changed."""
    changed = [point for point in after.points(after.x, after.y, after.width, after.height)
               if before[point] != after[point]]
    runs = []
    for x in sorted({x for x, _ in changed}):
        if runs and runs[-1][-1] == x - 1:
            runs[-1].append(x)
        else:
            runs.append([x])
    if not runs:
        return None
    columns = max(runs, key=len)
    ys = [y for x, y in changed if columns[0] <= x <= columns[-1]]
    return columns[0], min(ys), len(columns), max(ys) - min(ys) + 1


def ring_colour(shot, cell):
    """The commonest colour of the three-pixel ring just outside `cell`."""
    x, y, width, height = cell
    inside = set(shot.points(*cell))
    colours = [shot[p] for p in shot.points(x - 3, y - 3, width + 6, height + 6)
               if p not in inside]
    return max(set(colours), key=colours.count)


def legibility(shot, cell, under):
    """How the icon in `cell` shows on the panel: its glyph's pixels are the
    cell's pixels that are not the panel's own (`under` gives the panel's
    colour at a point), and of those, how many stand out from the panel by
    MIN_CONTRAST."""
    drawn = standing_out = 0
    for point in shot.points(*cell):
        shown, panel = shot[point], under(point)
        if max(abs(a - b) for a, b in zip(shown, panel)) > PANEL_TOLERANCE:
            drawn += 1
            standing_out += contrast(shown, panel) >= MIN_CONTRAST
    return drawn, standing_out


def gap(a, b):
    """The distance between two rectangles (0 where they touch or overlap)."""
    (ax, ay, aw, ah), (bx, by, bw, bh) = a, b
    dx = max(bx - (ax + aw), ax - (bx + bw), 0)
    dy = max(by - (ay + ah), ay - (by + bh), 0)
    return max(dx, dy)


class ProgramOnARealTray(SniClient, Program):
    def start(self, host, theme):
        self.start_session()
        self.host = host
        command = host.configure(self.session.env["XDG_CONFIG_HOME"], theme)
        self.session.spawn(command)
        self.panel = wait_for(lambda: self.session.windows_named(host.panel_name),
                              host.name + "'s panel", timeout=HOST_DEADLINE)[0]
        if host.status_notifier:
            wait_for(self.host_registered, host.name + " as the status-notifier host",
                     timeout=HOST_DEADLINE)
            self.before = self.panel_shot()
        self.start_program()
        if host.status_notifier:
            wait_for(self.registered_items, "the item to register", timeout=HOST_DEADLINE)
            self.cell = wait_for(lambda: self.drawn_item(self.before), "the item on the panel",
                                 timeout=HOST_DEADLINE)
        else:
            self.plug = wait_for(self.find_plug, "the tray icon", timeout=HOST_DEADLINE)
            self.cell = wait_for(self.docked_plug, "the icon docked", timeout=HOST_DEADLINE)

    def host_registered(self):
        # The host owns the watcher too: until it does, the call fails.
        try:
            return "true" in self.gdbus(
                "-d", WATCHER_NAME, "-o", "/StatusNotifierWatcher", "-m",
                "org.freedesktop.DBus.Properties.Get", WATCHER_NAME,
                "IsStatusNotifierHostRegistered")
        except AssertionError:
            return False

    def panel_shot(self):
        return Shot(self.session, *self.session.geometry(self.panel))

    def drawn_item(self, before):
        # The host draws the item itself: its cell is what changed on the
        # panel, once two shots in a row agree.
        first = changed_cell(before, self.panel_shot())
        return first if first and first == changed_cell(before, self.panel_shot()) else None

    def docked_plug(self):
        cell = self.session.geometry(self.plug)
        px, py, pw, ph = self.session.geometry(self.panel)
        x, y, width, height = cell
        inside = px <= x and py <= y and x + width <= px + pw and y + height <= py + ph
        return cell if inside and self.visible_window(self.plug) else None

    def visible_window(self, window):
        return "IsViewable" in self.session.output(["xwininfo", "-id", str(window)])

    def click_icon(self, button):
        x, y, width, height = self.cell
        self.session.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        self.session.xdotool("click", str(button))

    def assert_legible(self):
        # The program draws the icon when it likes: measure once two shots agree.
        def steady():
            shots = [Shot(self.session, *self.around_cell()) for _ in range(2)]
            if shots[0].data != shots[1].data:
                return None
            drawn, standing_out = self.measure(shots[0])
            return (shots[0], drawn, standing_out) if drawn else None

        shot, drawn, standing_out = wait_for(steady, "a glyph in the icon's cell %r" % (self.cell,),
                                             timeout=HOST_DEADLINE)
        self.assertGreaterEqual(4 * standing_out, drawn, "%d of %d glyph pixels stand out by "
                                "%s:1 from the panel, around it %r" % (
                                    standing_out, drawn, MIN_CONTRAST,
                                    ring_colour(shot, self.cell)))

    def measure(self, shot):
        if self.host.status_notifier:
            # The panel as it was at each point before the host drew the item.
            under = self.before.__getitem__
        else:
            # A docked icon's window shows the panel around the glyph.
            colour = ring_colour(shot, self.cell)

            def under(_point):
                return colour
        return legibility(shot, self.cell, under)

    def around_cell(self):
        x, y, width, height = self.cell
        return x - 3, y - 3, width + 6, height + 6

    def assert_popup_toggles(self):
        self.click_icon(1)
        self.wait_visible("main")
        popup = self.session.geometry(self.windows["main"])
        self.assertLessEqual(gap(popup, self.cell), NEXT_TO, "popup %r, icon %r" %
                             (popup, self.cell))
        self.assertTrue(self.on_screen(popup), "popup %r" % (popup,))
        self.click_icon(1)
        self.wait_visible("main", False)

    def on_screen(self, rect):
        x, y, width, height = rect
        screen_width, screen_height = screen_size(self.session)
        return x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height

    def assert_quits_from_the_menu(self):
        self.click_icon(3)
        wait_for(self.menu_shown, "the menu")
        self.session.xdotool("key", *(["Down"] * POSITION["quit"]), "Return")
        self.wait_exit_without_socket()

    def menu_shown(self):
        # The menu is the host's own window on status-notifier hosts.
        owner = "lxqt-panel" if self.host.status_notifier else "pl.radiovelmora.tray"
        out = self.session.output(["xdotool", "search", "--onlyvisible", "--class", owner])
        for window in map(int, out.split()):
            width, height = self.session.geometry(window)[2:]
            if (width, height) not in SIZES.values() and width > 100 and height > 100:
                return True
        return False

    def run_case(self, host, theme):
        self.start(host, theme)
        self.assert_legible()
        if theme == "light":
            self.assert_popup_toggles()
            self.assert_quits_from_the_menu()


def make_case(host, theme):
    return lambda self: self.run_case(host, theme)


for case_host, case_theme in CASES:
    setattr(ProgramOnARealTray, "test_%s_%s" % (case_host.name, case_theme),
            make_case(case_host, case_theme))


if __name__ == "__main__":
    unittest.main()
