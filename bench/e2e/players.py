"""The players a figure measures, on the benchmark's desktop: the program
(driven from its tray menu, watched through X and the station's logs) and its
peers, gst-launch-1.0 playbin and Debian's goodvibes, on the same stream."""

import os
import select
import subprocess
import time

import procs
from desktop import Station, env_with, run, wait_for
from program import MENU, Player, docked_icon

WORK = os.environ["RVT_E2E_WORK"]
RUN = os.path.join(WORK, "run")
PROGRAM = os.environ["RVT_E2E_PROGRAM"]
STREAM_URL = os.environ["RVT_BENCH_STREAM_URL"]
STREAM_KIB_PER_MINUTE = 16000 * 60 / 1024  # the station paces its MP3 at 128 kbit/s


def station():
    return Station(log_path=os.path.join(RUN, "requests.log"))


def log_file(label):
    return open(os.path.join(RUN, f"{label}.log"), "a")


def stop_process(process, timeout=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def request_times(path_prefix, since, until=float("inf")):
    """When the station saw requests for `path_prefix` between `since` and `until`."""
    try:
        rows = station().requests(path_prefix)
    except FileNotFoundError:
        return []
    return [row["t"] for row in rows if since <= row["t"] <= until]


class Program(Player):
    """The program, started as a listener starts it."""

    WM_CLASS = "pl.radiovelmora.tray"

    def __init__(self, program=PROGRAM):
        super().__init__(program, RUN)

    def start(self):
        self.launch()
        return self

    @property
    def pid(self):
        return self.process.pid

    def wait_ready(self, timeout=60):
        """Seconds from the start until the icon docked, the popup page made
        its first statistics request (it does at load; the three pages load
        together in one web process) and the first track reached the tooltip."""
        found = {}
        deadline = time.monotonic() + timeout
        while len(found) < 3:
            if time.monotonic() > deadline or not self.running():
                raise AssertionError(f"the program did not get ready: {found}")
            now = time.time()
            if "docked" not in found:
                self.plug = docked_icon(self.WM_CLASS)
                if self.plug:
                    found["docked"] = now - self.launched
            if "pages" not in found:
                seen = request_times("/stats", self.launched)
                if seen:
                    found["pages"] = seen[0] - self.launched
            if self.plug and "track" not in found and "kbps" in self.tooltip():
                found["track"] = now - self.launched
            time.sleep(0.05)
        found["ready"] = max(found["docked"], found["pages"])
        self.windows = wait_for("the three windows", self.find_windows, timeout=10)
        return found

    def choose(self, entry):
        self.choose_from_menu(MENU[entry])
        self.move_away()

    def hide_popup(self):
        if self.visible("main"):
            self.click_icon(1)
            wait_for("the popup to hide", lambda: not self.visible("main"), timeout=5)
        self.move_away()

    def play(self, stations):
        """Starts playback from the menu and closes the popup that it opens."""
        self.choose("toggle_play")
        wait_streams(stations, 1)
        wait_for("the tooltip to say Gra", lambda: self.tooltip().endswith("\nGra"), timeout=20)
        wait_for("the popup", lambda: self.visible("main"), timeout=5)
        self.hide_popup()

    def stop(self):
        """Quits from the menu, which also removes the single-instance socket,
        and waits for the WebKit processes to go too."""
        members = procs.tree(self.pid)
        if self.running():
            try:
                self.choose("quit")
                self.process.wait(timeout=15)
            except (AssertionError, subprocess.TimeoutExpired):
                stop_process(self.process)
        wait_for("the WebKit processes to end",
                 lambda: not any(os.path.exists(f"/proc/{pid}") for pid in members), timeout=20)


class Peer:
    """A peer player: one process. Like the program, it is started, waited
    for, asked to play and stopped."""

    def __init__(self, label, argv, env=None):
        self.label, self.argv, self.env = label, argv, env
        self.process = None

    def start(self):
        self.started = time.time()
        log = log_file(self.label)
        self.process = subprocess.Popen(self.argv, stdout=log, stderr=log, env=self.env)
        return self

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        stop_process(self.process)


class GstLaunch(Peer):
    """The lower bound: GStreamer alone, playing the stream into the same sink
    from its start."""

    def __init__(self):
        super().__init__("gst-launch", ["gst-launch-1.0", "-q", "playbin", f"uri={STREAM_URL}"])

    def wait_ready(self):
        return {}

    def play(self, stations):
        wait_streams(stations, 1)


class BareWebKit(Peer):
    """WebKit's media stack alone: a bare view playing the stream from its
    start (bench/e2e/webkit_stream.py, with the program's cache model)."""

    def __init__(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "webkit_stream.py")
        # It plays until stopped, past any measuring window.
        super().__init__("webkit", ["/usr/bin/python3", script, "document-viewer"],
                         env=env_with(RVT_BENCH_SECONDS="86400"))

    def wait_ready(self):
        return {}

    def play(self, stations):
        wait_streams(stations, 1)


class Floor(Peer):
    """The floor: the least WebKit program that makes the program's three
    related views with its settings and loads a trivial page in each
    (bench/floor/webkit_floor.cpp). Ready when it says all three loaded."""

    def __init__(self, script=None):
        super().__init__("floor", [os.environ["RVT_BENCH_FLOOR"]] + ([script] if script else []))

    def start(self):
        self.started = time.time()
        self.process = subprocess.Popen(self.argv, stdout=subprocess.PIPE,
                                        stderr=log_file(self.label))
        return self

    def wait_ready(self, timeout=60):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        line = self.process.stdout.readline() if ready else b""
        if line.strip() != b"loaded":
            raise AssertionError(f"the floor did not load its pages: {line!r}")
        return {"loaded": time.time() - self.started}


class Goodvibes(Peer):
    """Debian's goodvibes, a GTK radio player, as a tray icon."""

    def __init__(self):
        super().__init__("goodvibes", ["goodvibes", "--status-icon"])

    def wait_ready(self, timeout=60):
        at = wait_for("goodvibes in the tray", lambda: docked_icon("goodvibes") and time.time(),
                      timeout=timeout, interval=0.05)
        return {"docked": at - self.started}

    def play(self, stations):
        run("goodvibes-client", "play", STREAM_URL)
        wait_streams(stations, 1)

    def stop(self):
        if self.process.poll() is None:
            subprocess.run(["goodvibes-client", "quit"], capture_output=True, timeout=20)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        super().stop()


PLAYERS = {"program": Program, "gst-launch": GstLaunch, "goodvibes": Goodvibes,
           "webkit": BareWebKit, "floor": Floor}


def wait_streams(stations, count):
    wait_for(f"{count} open streams", lambda: stations.state()["open_streams"] == count,
             timeout=20)
