"""End-to-end scenarios: the real program against the local station.

Started by tests/e2e/inside.sh inside the private namespace, with DISPLAY and a
session bus set. Each scenario acts from outside (xdotool, the tray menu, the
station's control port, D-Bus) and checks from outside (xwininfo, xprop, the
servers' logs, the session bus, screenshots).
"""

import os
import signal
import subprocess
import sys
import time
import traceback

from desktop import Station, geometry, pixel, reddest, run, screenshot, wait_for
from program import MENU, SIZES, STATION_NAME, Desktop, Player

WORK = os.environ["RVT_E2E_WORK"]
RUN = os.path.join(WORK, "run")
SHOTS = os.path.join(WORK, "screenshots")
PROGRAM = os.environ["RVT_E2E_PROGRAM"]
SOCKET = "/tmp/pl_radiovelmora_tray_si.sock"
# Points of the popup (at scale 1) that scenarios look at or click.
STATUS_DOT = (320, 26)
SLEEP_BUTTON = (289, 340)
SLEEP_LABEL_AREA = (262, 322, 56, 40)  # x, y, width, height
SLEEP_MINUTES = 15


def polls_from(requests, since):
    """When each poll began, from the one under way at `since` on. Requests
    less than 3 s apart are one poll: the HTTP client retries a dropped
    connection at once, and a poll the page had just started may run into
    the one asked for."""
    polls = []
    for t in (row["t"] for row in requests):
        if polls and t - polls[-1][1] < 3:
            polls[-1][1] = t
        else:
            polls.append([t, t])
    return [first for first, last in polls if last >= since]


def expected_popup_position(icon, monitor=(0, 0, 1920, 1080)):
    """Where the popup must open under an icon rectangle, at scale 1."""
    x, y, width, height = icon
    left, top, right, bottom = monitor[0], monitor[1], monitor[0] + monitor[2], monitor[
        1] + monitor[3]
    w, h, margin = SIZES["main"][0], SIZES["main"][1], 12
    px = x + width / 2 - w / 2
    py = y + height + margin
    if py + h > bottom:
        py = bottom - h - margin
    inset = max(margin, 8)
    px = min(max(px, left + inset), max(right - w - inset, left + inset))
    py = min(max(py, top + inset), max(bottom - h - inset, top + inset))
    return round(px), round(py)


class Scenarios:
    def __init__(self, player, station):
        self.player = player
        self.station = station
        self.sleep_deadline = None

    def start_tooltip(self):
        p = self.player
        # The first tooltip may already have been replaced by the first refresh.
        first = p.tooltip()
        assert first in (f"{STATION_NAME}\n{STATION_NAME}\nStop",
                         f"{STATION_NAME}\nŚpiewam o miłości - Kayah • 128 kbps\nStop"), first
        wait_for("the repaired track line in the tooltip", lambda: p.tooltip() ==
                 f"{STATION_NAME}\nŚpiewam o miłości - Kayah • 128 kbps\nStop", timeout=20)
        for label in SIZES:
            assert not p.visible(label), f"{label} is shown at start"

    def toast_on_track_change(self):
        p = self.player
        self.station.post("/track", artist="Kasia Kowalska", title="Gdzie się miłość kończy")
        p.click_icon(2)  # a middle click does nothing; the toast must come on its own
        toast = wait_for("the song toast", lambda: p.visible("notification"), timeout=25)
        shown_at = time.monotonic()
        assert toast
        x, y, _, _, _ = geometry(p.windows["notification"])
        ix, iy, iw, ih = p.icon_rect()
        assert abs((x + 155) - (ix + iw / 2)) <= 1 or x == 1920 - 310 - 8, (x, ix, iw)
        assert y == iy + ih + 8, (y, iy, ih)
        screenshot(os.path.join(SHOTS, "toast.png"), p.windows["notification"])
        wait_for("the toast to hide", lambda: not p.visible("notification"), timeout=8)
        hidden_after = time.monotonic() - shown_at
        assert 3.5 <= hidden_after <= 6.5, hidden_after

    def toast_click_opens_popup(self):
        p = self.player
        # Where a listener's pointer would be: not resting on the icon, whose
        # tooltip and hover card would lie over the toast.
        p.move_away()
        self.station.post("/track", artist="Kult", title="Arahja")
        wait_for("the song toast", lambda: p.visible("notification"), timeout=25)
        p.click_in("notification", 150, 50)
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        assert not p.visible("notification")
        time.sleep(0.5)  # the cover's fade
        shot = screenshot(os.path.join(SHOTS, "popup.png"), p.windows["main"])
        r, g, b = pixel(shot, *STATUS_DOT)
        assert g > r + 60 and g > b + 30, ("the on-air dot is not green", (r, g, b))
        p.click_icon(1)
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def popup_under_icon(self):
        p = self.player
        time.sleep(0.5)  # past the reopen guard of an automatic hide
        p.click_icon(1)
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        x, y, _, _, _ = geometry(p.windows["main"])
        assert (x, y) == expected_popup_position(p.icon_rect()), ((x, y), p.icon_rect())
        p.click_icon(1)
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def hover_card(self):
        p = self.player
        p.move_away()
        x, y, width, height = p.icon_rect()
        run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2))
        wait_for("the hover card", lambda: p.visible("hover"), timeout=3)
        screenshot(os.path.join(SHOTS, "hover.png"), p.windows["hover"])
        p.move_away()
        wait_for("the hover card to hide", lambda: not p.visible("hover"), timeout=3)

    def play_and_stop_from_menu(self):
        p, s = self.player, self.station
        before = s.state()["stream_connections"]
        p.choose_from_menu(MENU["toggle_play"])
        wait_for("a stream connection", lambda: s.state()["stream_connections"] > before,
                 timeout=15)
        wait_for("the tooltip to say Gra", lambda: p.tooltip().endswith("\nGra"), timeout=15)
        # Playing from the menu also opens the popup; close it again.
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        p.choose_from_menu(MENU["toggle_play"])
        wait_for("the stream to close", lambda: s.state()["open_streams"] == 0, timeout=15)
        wait_for("the tooltip to say Stop", lambda: p.tooltip().endswith("\nStop"), timeout=10)
        p.choose_from_menu(MENU["toggle_window"])
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def play_then_end_stream(self, how):
        """Plays from the menu, then has the station end the stream `how`;
        gives the connection count before and when the stream ended."""
        p, s = self.player, self.station
        p.choose_from_menu(MENU["toggle_play"])
        wait_for("the stream", lambda: s.state()["open_streams"] == 1, timeout=15)
        wait_for("the tooltip to say Gra", lambda: p.tooltip().endswith("\nGra"), timeout=15)
        connections = s.state()["stream_connections"]
        s.post("/stream/stop", how=how)
        return connections, time.monotonic()

    def dropped_stream_reconnects(self):
        s = self.station
        connections, dropped_at = self.play_then_end_stream("drop")
        wait_for("a new stream connection",
                 lambda: s.state()["stream_connections"] > connections, timeout=20)
        delay = time.monotonic() - dropped_at
        assert 1.0 <= delay <= 8.0, delay

    def mpris_pause(self):
        p, s = self.player, self.station
        wait_for("the tooltip to say Gra", lambda: p.tooltip().endswith("\nGra"), timeout=15)
        names = run("gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                    "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.ListNames")
        player = next(n.strip("'") for n in names.replace("[", "").replace("]", "").replace(
            "(", "").replace(")", "").split(", ") if "org.mpris.MediaPlayer2" in n)
        run("gdbus", "call", "--session", "-d", player, "-o", "/org/mpris/MediaPlayer2", "-m",
            "org.mpris.MediaPlayer2.Player.Pause")
        wait_for("the stream to close", lambda: s.state()["open_streams"] == 0, timeout=15)
        wait_for("the tooltip to say Stop", lambda: p.tooltip().endswith("\nStop"), timeout=10)
        if p.visible("main"):
            p.click_icon(1)
            wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def sources_down_slow_the_poll(self):
        p, s = self.player, self.station
        s.post("/fault", source="stats", mode="down")
        s.post("/fault", source="widget", mode="status")
        try:
            refreshed_at = time.time()
            p.choose_from_menu(MENU["refresh"])

            def two_polls():
                polls = polls_from(s.requests("/stats"), refreshed_at)
                return polls[:2] if len(polls) >= 2 else None

            # After one or two failed polls (a poll of the page's own may have
            # failed just before), not the 15 s of a working station nor the
            # 60 s cap of a long outage.
            first, second = wait_for("the poll after the refresh", two_polls, timeout=80)
            assert 25 <= second - first <= 50, second - first
            p.click_icon(1)
            wait_for("the popup", lambda: p.visible("main"), timeout=5)
            time.sleep(1)
            shot = screenshot(os.path.join(SHOTS, "popup-offline.png"), p.windows["main"])
            p.click_icon(1)
            wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)
            r, g, b = pixel(shot, *STATUS_DOT)
            assert max(r, g, b) - min(r, g, b) < 20, ("the on-air dot is not grey", (r, g, b))
        finally:
            s.post("/fault", source="stats", mode="")
            s.post("/fault", source="widget", mode="")

    def refresh_until_tooltip(self, what, condition, timeout=60):
        """Asks for a refresh from the menu, and again every 20 s, until the
        tooltip meets `condition`."""
        p = self.player
        deadline = time.monotonic() + timeout
        while True:
            p.choose_from_menu(MENU["refresh"])
            left = deadline - time.monotonic()
            try:
                return wait_for(what, lambda: condition(p.tooltip()), timeout=min(20, left))
            except AssertionError:
                if time.monotonic() + 1 >= deadline:
                    raise

    def next_song_shows(self, artist, title, shown=None):
        """Puts a song on air; its title (or `shown`) must reach the tooltip within 60 s."""
        shown = shown or title
        self.station.post("/track", artist=artist, title=title)
        self.refresh_until_tooltip(f"{shown!r} in the tooltip", lambda text: shown in text)

    def endless_metadata_body(self):
        p, s = self.player, self.station
        s.post("/fault", source="stats", mode="endless")
        s.post("/fault", source="widget", mode="endless")
        def let_go():
            return {row["path"].split("?")[0].split("&")[0] for row in s.requests("")
                    if row.get("event") == "endless-closed"} >= {"/stats", "/widgets,customBox/index"}

        try:
            # The program gives up both bodies at the cap; a poll of its own or the menu's
            # refresh (asked again, as a refresh may already be under way) meets the fault.
            self.refresh_until_tooltip("both endless bodies let go", lambda _: let_go(), timeout=90)
        finally:
            s.post("/fault", source="stats", mode="")
            s.post("/fault", source="widget", mode="")
        self.next_song_shows("Armia", "Niezwyciężony")

    def huge_titles(self):
        p, s = self.player, self.station
        try:
            s.post("/title-pad", size=1_000_000)
            s.post("/track", artist="Closterkeller", title="Agnieszka")
            self.refresh_until_tooltip("the cut megabyte title", lambda text: "Agnieszkaxxxx" in text)
            s.post("/title-pad", size=50_000_000)
            s.post("/track", artist="Closterkeller", title="Scarlett")
            asked = len(s.requests("/stats"))
            p.choose_from_menu(MENU["refresh"])
            wait_for("a refresh of the 50 MB title", lambda: len(s.requests("/stats")) > asked,
                     timeout=5)
            time.sleep(3)
            assert "Scarlett" not in p.tooltip(), "a title past the body cap was shown"
        finally:
            s.post("/title-pad", size=0)
        self.next_song_shows("Voo Voo", "Nim stanie się tak")

    def lone_surrogate_title(self):
        self.next_song_shows("Kat", "Noc \ud800 Kruka", shown="Noc \ufffd Kruka")

    def stalled_stream_reconnects(self):
        p, s = self.player, self.station
        connections, stalled_at = self.play_then_end_stream("stall")
        wait_for("the tooltip to stop saying Gra", lambda: not p.tooltip().endswith("\nGra"),
                 timeout=30)
        wait_for("a new stream connection",
                 lambda: s.state()["stream_connections"] > connections, timeout=30)
        assert time.monotonic() - stalled_at <= 30, time.monotonic() - stalled_at
        wait_for("the tooltip to say Gra again", lambda: p.tooltip().endswith("\nGra"), timeout=20)
        p.choose_from_menu(MENU["toggle_play"])
        wait_for("the tooltip to say Stop", lambda: p.tooltip().endswith("\nStop"), timeout=10)
        if p.visible("main"):
            p.click_icon(1)
            wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def set_sleep_timer(self):
        p = self.player
        p.click_icon(1)
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        p.click_in("main", *SLEEP_BUTTON)
        # The page keeps its deadline in wall-clock time, and so does this
        # test: a step of the system clock meanwhile moves both alike.
        self.sleep_deadline = time.time() + SLEEP_MINUTES * 60
        time.sleep(0.3)
        shot = screenshot(os.path.join(SHOTS, "popup-sleep.png"), p.windows["main"])
        assert reddest(shot, SLEEP_LABEL_AREA) > 80, "the sleep button is not marked active"
        p.click_icon(1)
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def sleep_timer_stops_playback(self):
        p, s = self.player, self.station
        assert self.sleep_deadline, "the sleep timer was not set"
        remaining = self.sleep_deadline - time.time()
        assert remaining > 20, "too little time left to start playback before the deadline"
        time.sleep(remaining - 20)
        p.choose_from_menu(MENU["toggle_play"])
        wait_for("the stream", lambda: s.state()["open_streams"] == 1, timeout=15)
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        p.click_icon(1)
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)
        # The timer looks at its deadline every 5 s.
        wait_for("the sleep timer to stop the stream", lambda: s.state()["open_streams"] == 0,
                 timeout=self.sleep_deadline - time.time() + 12)
        stopped_after = time.time() - self.sleep_deadline
        assert -1 <= stopped_after <= 12, stopped_after
        wait_for("the tooltip to say Stop", lambda: p.tooltip().endswith("\nStop"), timeout=10)

    def second_launch(self):
        p = self.player
        assert not p.visible("main")
        second = subprocess.run([PROGRAM, "--extra", "args"], env=p.env, timeout=20,
                                capture_output=True, cwd="/")
        assert second.returncode == 0, second
        wait_for("the popup", lambda: p.visible("main"), timeout=5)
        assert not p.visible("hover") and not p.visible("notification")
        p.click_icon(1)
        wait_for("the popup to close", lambda: not p.visible("main"), timeout=5)

    def quit_from_menu(self):
        p = self.player
        assert os.path.exists(SOCKET)
        p.choose_from_menu(MENU["quit"])
        code = p.process.wait(timeout=15)
        assert code == 0, code
        assert not os.path.exists(SOCKET)


ORDER = ["start_tooltip", "set_sleep_timer", "popup_under_icon", "hover_card", "toast_on_track_change",
         "toast_click_opens_popup", "play_and_stop_from_menu", "dropped_stream_reconnects",
         "mpris_pause", "stalled_stream_reconnects", "sources_down_slow_the_poll",
         "endless_metadata_body", "huge_titles", "lone_surrogate_title", "second_launch",
         "sleep_timer_stops_playback",
         "quit_from_menu"]


def main():
    desktop = Desktop(RUN)
    desktop.start()
    player = Player(PROGRAM, RUN)
    station = Station(log_path=os.path.join(RUN, "requests.log"))
    failures, chosen = [], ORDER
    try:
        player.start()
        scenarios = Scenarios(player, station)
        # RVT_E2E_ONLY="a b" runs just those scenarios, in the usual order;
        # RVT_E2E_SKIP="c d" leaves those out.
        only = os.environ.get("RVT_E2E_ONLY", "").split()
        skip = os.environ.get("RVT_E2E_SKIP", "").split()
        chosen = [n for n in ORDER if (not only or n in only) and n not in skip]
        for name in chosen:
            started = time.monotonic()
            try:
                getattr(scenarios, name)()
                print(f"ok   {name} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception:  # one broken scenario must not hide the others
                failures.append(name)
                print(f"FAIL {name}", flush=True)
                traceback.print_exc()
                screenshot(os.path.join(SHOTS, f"failed-{name}.png"))
            if not player.running() and name != "quit_from_menu":
                failures.append("program exited early")
                break
    finally:
        if player.process and player.running():
            player.process.send_signal(signal.SIGTERM)
            player.process.wait(timeout=10)
        desktop.stop()
    print(f"e2e: {len(chosen) - len(failures)} of {len(chosen)} scenarios passed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
