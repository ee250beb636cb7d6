"""The program and the desktop it lives on, driven and watched from outside:
openbox, xcompmgr and trayer, the program's tray icon, menu and windows.
Shared by the end-to-end scenarios and the whole-program benchmarks."""

import os
import subprocess
import time

from desktop import env_with, geometry, run, wait_for, window_ids, xprop

STATION_NAME = "Radio Velmora"
# The sizes the program gives its three windows, at scale 1.
SIZES = {"main": (340, 410), "hover": (326, 112), "notification": (310, 86)}
# The tray menu's entries in order, separators left out.
MENU = {"toggle_window": 0, "toggle_play": 1, "refresh": 2, "autostart": 3, "website": 4,
        "quit": 5}
DOUBLE_CLICK_SECONDS = 0.5  # GTK's default double-click time is 400 ms


class Desktop:
    """The window manager, compositor and tray host the program lives with."""

    def __init__(self, log_folder):
        self.log_folder = log_folder
        self.processes = []

    def start(self):
        log = open(os.path.join(self.log_folder, "desktop.log"), "a")
        # openbox manages windows only once its start-up command has run.
        ready = os.path.join(self.log_folder, "openbox.ready")
        for argv in (["openbox", "--sm-disable", "--startup", f"touch {ready}"], ["xcompmgr"],
                     ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                      "--height", "24", "--SetDockType", "true", "--transparent", "false"]):
            self.processes.append(subprocess.Popen(argv, stdout=log, stderr=log))
            if argv[0] == "openbox":
                wait_for("the window manager", lambda: os.path.exists(ready), timeout=10)
        wait_for("the tray", lambda: tray_panel_lines() is not None, timeout=10)

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()


def tray_panel_lines():
    """The lines of `xwininfo -tree` below trayer's panel window, or None."""
    lines = run("xwininfo", "-root", "-tree").splitlines()
    for i, line in enumerate(lines):
        if '("panel" "trayer")' in line:
            depth = len(line) - len(line.lstrip())
            inside = []
            for below in lines[i + 1:]:
                if below.strip() and len(below) - len(below.lstrip()) <= depth:
                    break
                inside.append(below)
            return inside
    return None


def docked_icon(wm_class):
    """The window of WM_CLASS `wm_class` docked and shown in the tray, or None."""
    for line in tray_panel_lines() or []:
        if f'("{wm_class}" ' in line:
            window = int(line.split()[0], 16)
            return window if geometry(window)[4] else None
    return None


class Player:
    """The program as its user sees it."""

    def __init__(self, program, log_folder):
        self.program = program
        self.log_folder = log_folder
        self.process = None
        self.plug = None
        self.windows = None
        self.last_click = 0.0
        self.env = env_with(SHELL_TRAY_TOOLTIP_PROPERTY="1")

    def launch(self):
        self.launched = time.time()
        self.log = open(os.path.join(self.log_folder, "program.log"), "a")
        self.process = subprocess.Popen([self.program], stdout=self.log, stderr=self.log,
                                        env=self.env)

    def start(self):
        self.launch()
        self.plug = wait_for("the tray icon", self.find_plug, timeout=30)
        self.windows = wait_for("the three windows", self.find_windows, timeout=30)

    def find_plug(self):
        for window in window_ids():
            if xprop(window, "_SHELL_TRAY_TOOLTIP"):
                return window
        return None

    def find_windows(self):
        found = {}
        for window in window_ids():
            name = xprop(window, "WM_NAME") or ""
            if f'"{STATION_NAME}"' not in name:
                continue
            _, _, width, height, _ = geometry(window)
            for label, size in SIZES.items():
                if (width, height) == size:
                    found[label] = window
        return found if len(found) == 3 else None

    def tooltip(self):
        out = xprop(self.plug, "_SHELL_TRAY_TOOLTIP") or ""
        quoted = out.split("=", 1)[1].strip() if "=" in out else '""'
        return unquote_xprop(quoted)

    def visible(self, label):
        return geometry(self.windows[label])[4]

    def icon_rect(self):
        x, y, width, height, _ = geometry(self.plug)
        return x, y, width, height

    def click_icon(self, button=1):
        # Two clicks within the desktop's double-click time are a double
        # click, which toggles playback: keep single clicks apart.
        pause = self.last_click + DOUBLE_CLICK_SECONDS - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        x, y, width, height = self.icon_rect()
        run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", str(button))
        self.last_click = time.monotonic()

    def choose_from_menu(self, position):
        """Opens the tray menu and picks the entry at `position` (separators skipped)."""
        self.click_icon(3)
        wait_for("the tray menu", menu_window, timeout=5)
        run("xdotool", "key", *(["Down"] * (position + 1)), "Return")
        wait_for("the tray menu to close", lambda: not menu_window(), timeout=5)

    def click_in(self, label, x, y):
        wx, wy, _, _, _ = geometry(self.windows[label])
        run("xdotool", "mousemove", str(wx + x), str(wy + y), "click", "1")

    def move_away(self):
        run("xdotool", "mousemove", "200", "600")

    def running(self):
        return self.process.poll() is None


def menu_window():
    """The open popup menu's window, if one is shown."""
    for window in window_ids():
        kind = xprop(window, "_NET_WM_WINDOW_TYPE") or ""
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind and geometry(window)[4]:
            return window
    return None


def unquote_xprop(quoted):
    """The text of an xprop string value: quotes removed, escapes undone."""
    text, chars, i = quoted[1:-1], [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            chars.append({"n": "\n", "t": "\t"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            chars.append(text[i])
            i += 1
    return "".join(chars)
