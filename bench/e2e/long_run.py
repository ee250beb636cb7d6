"""Memory over a long run: the program (playing, unless RVT_BENCH_PLAY=0)
against a station that changes its track, with a new cover, every few seconds
while refreshes are asked for many times a minute: the tray menu's refresh
entry every 5 s and a second launch (which opens the popup and refreshes; the
popup is closed again) every minute, besides the page's own 15 s poll and the
toasts that every new track brings. The tree's PSS, anonymous PSS and RSS are
sampled every 10 s into a CSV; the slope after a warm-up says whether memory
grows. RVT_BENCH_MINUTES sets the length (default 10), RVT_BENCH_WARMUP the
minutes left out of the slope (default 2); RVT_BENCH_COVERS=0 leaves the
tracks without covers. PSS moves with whatever else maps the same libraries;
anonymous PSS and RSS are the figures that show growth.
"""

import csv
import os
import subprocess
import time

import procs
from desktop import env_with, run
from players import PROGRAM, RUN, STREAM_KIB_PER_MINUTE, Program, station
from program import Desktop
from report import WORK, Report, mib, slope, trough_lines

MINUTES = float(os.environ.get("RVT_BENCH_MINUTES", "10"))
WARM_UP = float(os.environ.get("RVT_BENCH_WARMUP", "2"))
PLAY = os.environ.get("RVT_BENCH_PLAY", "1") != "0"
COVERS = os.environ.get("RVT_BENCH_COVERS", "1") != "0"
SITE_HOST = os.environ["RVT_BENCH_SITE_HOST"]
EVERY = {"track": 5, "refresh": 5, "second_launch": 60, "sample": 10}
# RVT_BENCH_ACTIONS keeps some of the load only, to tell which part grows.
# RVT_BENCH_ACTIONS=" " keeps none: the program at rest, for comparison.
ACTIONS = os.environ.get("RVT_BENCH_ACTIONS", "track refresh second_launch").split()
if not set(ACTIONS) <= {"track", "refresh", "second_launch"}:
    raise SystemExit(f"bench: RVT_BENCH_ACTIONS takes track, refresh, second_launch: {ACTIONS}")
ARTISTS = ["Zespół Żuków", "Maanam", "Kult", "Dżem", "Łzy", "Wilki"]
TITLES = ["Łąka", "Kocham cię jak Irlandię", "Śpiewam o miłości", "Ćma", "Żółty wrzesień"]


def memory_row(pid, started):
    """One sample of the tree's memory: its totals and each process's."""
    measured = procs.tree_memory(pid)
    row = {"seconds": round(time.monotonic() - started, 1), **measured["total"]}
    for _, name, values in measured["processes"]:
        row.update({f"{name} {key}": values[key] for key in procs.MEMORY_KEYS})
    return row


class LongRun:
    def __init__(self, program, stations, curve):
        self.program, self.stations, self.curve = program, stations, curve
        self.tracks = 0
        self.failed = {}
        self.rows = []
        self.started = time.monotonic()

    def track(self):
        self.tracks += 1
        n = self.tracks
        self.stations.post("/track", artist=f"{ARTISTS[n % len(ARTISTS)]} {n}",
                           title=TITLES[n % len(TITLES)],
                           widget_cover=f"https://{SITE_HOST}/art/cover-{n}.png" if COVERS else "")

    def refresh(self):
        self.program.choose("refresh")

    def second_launch(self):
        second = subprocess.run([PROGRAM], env=env_with(), capture_output=True, timeout=20,
                                cwd="/")
        assert second.returncode == 0, second
        self.program.hide_popup()

    def sample(self):
        self.rows.append(memory_row(self.program.pid, self.started))
        self.curve.add(self.rows[-1])

    def act(self, action):
        """Runs one action; a missed click is counted, and the run goes on."""
        try:
            getattr(self, action)()
        except (AssertionError, subprocess.SubprocessError) as error:
            self.failed[action] = self.failed.get(action, 0) + 1
            print(f"  {action} failed: {error}", flush=True)
            run("xdotool", "key", "Escape", check=False)
            self.program.move_away()

    def run_for(self, seconds):
        due = {action: self.started + offset for action, offset in
               (("sample", 0), ("track", 1), ("refresh", 3), ("second_launch", 30))
               if action == "sample" or action in ACTIONS}
        end = self.started + seconds
        while time.monotonic() < end:
            assert self.program.process.poll() is None, "the program exited"
            action = min(due, key=due.get)
            time.sleep(max(0, due[action] - time.monotonic()))
            self.act(action)
            due[action] += EVERY[action]
        self.sample()


class Curve:
    """The samples as a CSV, written as they come, so that a run cut short
    still leaves its curve (bench/e2e/curve.py reads it)."""

    def __init__(self, figure="long-run"):
        self.path = os.path.join(WORK, "results",
                                 f"{figure}-{time.strftime('%Y%m%d-%H%M%S')}.csv")
        self.file = open(self.path, "w", newline="")
        self.writer = None

    def add(self, row):
        if self.writer is None:
            self.writer = csv.DictWriter(self.file, fieldnames=list(row), extrasaction="ignore")
            self.writer.writeheader()
        self.writer.writerow(row)
        self.file.flush()

    def close(self):
        self.file.close()


def main():
    report = Report("long-run")
    stations = station()
    with Desktop(RUN):
        program = Program().start()
        try:
            program.wait_ready()
            if PLAY:
                program.play(stations)
            connections = stations.state()["stream_connections"]
            curve = Curve()
            try:
                long_run = LongRun(program, stations, curve)
                long_run.run_for(MINUTES * 60)
            finally:
                curve.close()
            state = stations.state()
        finally:
            program.stop()
    rows = long_run.rows
    since = WARM_UP * 60
    after = [row for row in rows if row["seconds"] >= since]
    actions = ", ".join(f"{action} every {EVERY[action]} s" for action in ACTIONS) or "at rest"
    report.add(f"long run: {MINUTES:g} min, {'playing' if PLAY else 'not playing'}, "
               f"{long_run.tracks} track changes{' with new covers' if COVERS else ''}; "
               f"{actions}; missed actions: {long_run.failed or 'none'}")
    if PLAY:
        report.add(f"  stream: {state['open_streams']} open at the end, "
                   f"{state['stream_connections'] - connections} reconnections; it brings "
                   f"{STREAM_KIB_PER_MINUTE:.0f} KiB/min")
    report.add(f"  samples: {len(rows)} every {EVERY['sample']} s; curve: {curve.path}")
    for key in ("Pss", "Pss_Anon", "Rss"):
        first, last = after[0][key], after[-1][key]
        report.add(f"  {key:8} start {mib(rows[0][key]):>10}, after warm-up {mib(first):>10}, "
                   f"end {mib(last):>10} (end / after warm-up {last / first:.3f}); slope after "
                   f"{WARM_UP:g} min {slope(rows, key, since):+.1f} KiB/min, whole run "
                   f"{slope(rows, key, 0):+.1f} KiB/min")
    for key in [key for key in rows[-1] if key.endswith((" Pss_Anon", " Rss"))]:
        report.add(f"    {key:31} slope after warm-up {slope(rows, key, since):+7.1f} KiB/min, "
                   f"end {mib(rows[-1][key])}")
    for line in trough_lines(rows, since):
        report.add(line)
    report.save()


if __name__ == "__main__":
    main()
