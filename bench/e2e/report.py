"""A figure's report: the machine it ran on, its lines, kept under the
benchmark's results folder and printed."""

import datetime
import os
import platform
import statistics
import subprocess

WORK = os.environ.get("RVT_E2E_WORK", "")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "gstreamer1.0-plugins-good", "goodvibes")


def output(*argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=20).stdout.strip()
    except OSError:
        return "?"


def machine():
    with open("/proc/meminfo") as f:
        memory = next(line.split()[1] for line in f if line.startswith("MemTotal:"))
    with open("/proc/cpuinfo") as f:
        cpu = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")),
                   platform.machine())
    versions = output("dpkg-query", "-W", "-f", "${Package} ${Version}, ", *PACKAGES)
    commit = output("git", "-C", ROOT, "describe", "--always", "--dirty")
    return [f"date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
            f"machine: nproc {os.cpu_count()}, memory {int(memory) // 1024} MiB, {cpu}, "
            f"kernel {platform.release()}",
            f"software: {versions.rstrip(', ')}", f"program: {os.environ['RVT_E2E_PROGRAM']} "
            f"(checkout {commit})"]


class Report:
    def __init__(self, figure):
        self.figure = figure
        self.lines = machine()

    def add(self, line=""):
        print(line, flush=True)
        self.lines.append(line)

    def save(self):
        stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
        path = os.path.join(WORK, "results", f"{self.figure}-{stamp}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(self.lines) + "\n")
        print(f"\n(saved as {path})")
        return path


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def ratio(ours, peer):
    return f"{ours / peer:.2f}x" if peer else "n/a"


def median(values):
    return statistics.median(values)


def slope(rows, key, since=0):
    """Least-squares slope of `key` (KiB) in KiB per minute, over the rows
    ({"seconds": ..., key: ...}) from `since` seconds on."""
    points = [(row["seconds"] / 60, row[key]) for row in rows if row["seconds"] >= since]
    if len(points) < 3:
        return float("nan")
    mean_x = sum(x for x, _ in points) / len(points)
    mean_y = sum(y for _, y in points) / len(points)
    spread = sum((x - mean_x) ** 2 for x, _ in points)
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / spread


def troughs(rows, key, since=0, stretch=10):
    """The lowest value of `key` in each `stretch`-minute stretch from `since`
    seconds on: a collector's heap swings, so growth shows in its troughs."""
    lows = {}
    for row in rows:
        if row["seconds"] >= since and row.get(key) not in (None, ""):
            index = int((row["seconds"] - since) // (stretch * 60))
            lows[index] = min(lows.get(index, float("inf")), float(row[key]))
    return [lows[index] for index in sorted(lows)]


GROWTH_GOAL = 5  # KiB/min of anonymous PSS after the warm-up


def trough_lines(rows, since, stretch=10):
    """Each process's anonymous PSS troughs per stretch, in MiB, and whether
    its slope after the warm-up meets the growth goal, as report lines."""
    lines = [f"  troughs of anonymous PSS per {stretch} min after warm-up (MiB), and the goal "
             f"(slope under {GROWTH_GOAL} KiB/min):"]
    for key in [key for key in rows[-1] if key.endswith("Pss_Anon")]:
        lows = troughs(rows, key, since, stretch)
        met = "met" if slope(rows, key, since) < GROWTH_GOAL else "not met"
        lines.append(f"    {key:31} " + " ".join(f"{low / 1024:.1f}" for low in lows) +
                     f"  ({met})")
    return lines


def curve_lines(rows, since, stretch=10):
    """Each process's anonymous PSS slope after the warm-up and its end
    value, then its troughs, as report lines."""
    lines = [f"  {key:31} slope after warm-up {slope(rows, key, since):+7.1f} KiB/min, end "
             f"{mib(rows[-1][key])}" for key in rows[-1] if key.endswith("Pss_Anon")]
    return lines + trough_lines(rows, since, stretch)
