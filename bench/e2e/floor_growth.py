"""The floor's web process over time while its first page runs a script
(RVT_BENCH_FLOOR_SCRIPT, a file; none: the floor at rest): anonymous PSS of the
floor's tree every 10 s into a CSV (bench/e2e/curve.py reads it), its troughs
and slopes after the warm-up. It tells what a page's own script costs the web
process apart from the program: run the same script with and without JSC_*
options in the environment to compare, or with the script heap collected on a
timer (RVT_BENCH_FLOOR_EXTENSIONS=BUILD/bench/web-process; RVT_BENCH_COLLECT and
RVT_BENCH_COLLECT_SECONDS say how and how often). RVT_BENCH_MINUTES sets the length
(default 20), RVT_BENCH_WARMUP the minutes left out of the slope (default 5).
"""

import os
import time

from long_run import Curve, memory_row
from players import RUN, Floor
from program import Desktop
from report import Report, curve_lines

MINUTES = float(os.environ.get("RVT_BENCH_MINUTES", "20"))
WARM_UP = float(os.environ.get("RVT_BENCH_WARMUP", "5"))
SCRIPT = os.environ.get("RVT_BENCH_FLOOR_SCRIPT", "")
EVERY = 10


def main():
    report = Report("floor-growth")
    rows = []
    with Desktop(RUN):
        floor = Floor(SCRIPT or None).start()
        try:
            floor.wait_ready()
            curve = Curve("floor-growth")
            started = time.monotonic()
            try:
                while time.monotonic() < started + MINUTES * 60:
                    rows.append(memory_row(floor.pid, started))
                    curve.add(rows[-1])
                    time.sleep(EVERY)
            finally:
                curve.close()
        finally:
            floor.stop()
    since = WARM_UP * 60
    options = " ".join(f"{key}={value}" for key, value in sorted(os.environ.items())
                       if key.startswith(("JSC_", "RVT_BENCH_FLOOR_EXTENSIONS",
                                          "RVT_BENCH_COLLECT"))) or "no options"
    report.add(f"floor growth: {MINUTES:g} min, script {SCRIPT or 'none'}, {options}; "
               f"curve: {curve.path}")
    for line in curve_lines(rows, since, stretch=5):
        report.add(line)
    report.save()


if __name__ == "__main__":
    main()
