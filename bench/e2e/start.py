"""Start to ready, against goodvibes' start to its tray icon.

The program is ready when its icon is docked in the tray and its pages are
loaded: the popup page makes its first statistics request at load, and the
three pages load together in the one web process. Seen from outside: the plug
window shown inside trayer's panel (xwininfo), and the station's request log.
The time until the first track reaches the tooltip is given too. Two peers:
goodvibes (--status-icon, nothing playing), for the icon, is ready when its
icon is docked; the floor (bench/floor/webkit_floor.cpp), for the pages, when
its three related views have loaded their trivial pages. Rounds take the three
in turn; RVT_BENCH_ROUNDS sets how many (default 5). RVT_BENCH_VARIANT names a
second build of the program (an executable inside the build folder, which the
namespace keeps visible) that takes its turn in each round, so that a change
is measured against the build without it in the same run.
"""

import os
import time

from players import RUN, Floor, Goodvibes, Program
from program import Desktop
from report import Report, median, ratio

ROUNDS = int(os.environ.get("RVT_BENCH_ROUNDS", "5"))
VARIANT = os.environ.get("RVT_BENCH_VARIANT")


def main():
    report = Report("start")
    ours, docked, loaded, variant = [], [], [], []
    with Desktop(RUN):
        for round_number in range(1, ROUNDS + 1):
            ours.append(timed(Program))
            if VARIANT:
                variant.append(timed(lambda: Program(VARIANT)))
                report.add(f"round {round_number}: variant docked {variant[-1]['docked']:.2f} s, "
                           f"ready {variant[-1]['ready']:.2f} s")
            docked.append(timed(Goodvibes)["docked"])
            loaded.append(timed(Floor)["loaded"])
            times = ours[-1]
            report.add(f"round {round_number}: program docked {times['docked']:.2f} s, pages "
                       f"{times['pages']:.2f} s, ready {times['ready']:.2f} s, track in tooltip "
                       f"{times['track']:.2f} s; goodvibes docked {docked[-1]:.2f} s; floor "
                       f"loaded {loaded[-1]:.2f} s")
    report.add()
    report.add(f"start to ready, median of {ROUNDS} rounds:")
    for key in ("docked", "pages", "ready", "track"):
        report.add(f"  program {key:7} {median([times[key] for times in ours]):.2f} s")
    report.add(f"  goodvibes docked {median(docked):.2f} s")
    report.add(f"  floor loaded     {median(loaded):.2f} s")
    report.add("goals:")
    ready = median([times["ready"] for times in ours])
    report.add(f"  program ready / floor loaded (at most 1.3x): {ratio(ready, median(loaded))}")
    report.add(f"  program docked / goodvibes docked (at most 1.5x): "
               f"{ratio(median([times['docked'] for times in ours]), median(docked))}")
    report.add(f"  program ready / goodvibes docked: {ratio(ready, median(docked))}")
    if VARIANT:
        ready = median([times["ready"] for times in variant])
        variant_docked = median([times["docked"] for times in variant])
        report.add(f"variant {VARIANT}: docked {variant_docked:.2f} s, ready {ready:.2f} s; "
                   f"ready / floor loaded {ratio(ready, median(loaded))}, "
                   f"docked / goodvibes docked {ratio(variant_docked, median(docked))}")
    report.save()


def timed(player_type):
    """One start of a player until it is ready, then its stop and a pause."""
    player = player_type().start()
    try:
        return player.wait_ready()
    finally:
        player.stop()
        time.sleep(2)


if __name__ == "__main__":
    main()
