"""Start to ready, against goodvibes' start to its tray icon.

The program is ready when its icon is docked in the tray and its pages are
loaded: the popup page makes its first statistics request at load, and the
three pages load together in the one web process. Seen from outside: the plug
window shown inside trayer's panel (xwininfo), and the station's request log.
The time until the first track reaches the tooltip is given too. goodvibes
(--status-icon, nothing playing) is ready when its icon is docked.
Rounds alternate the two; RVT_BENCH_ROUNDS sets how many (default 5).
"""

import os
import time

from players import RUN, Goodvibes, Program
from program import Desktop
from report import Report, median, ratio

ROUNDS = int(os.environ.get("RVT_BENCH_ROUNDS", "5"))


def main():
    report = Report("start")
    ours, theirs = [], []
    with Desktop(RUN):
        for round_number in range(1, ROUNDS + 1):
            program = Program().start()
            try:
                ours.append(program.wait_ready())
            finally:
                program.stop()
            time.sleep(2)
            peer = Goodvibes().start()
            try:
                theirs.append(peer.wait_ready()["docked"])
            finally:
                peer.stop()
            time.sleep(2)
            times = ours[-1]
            report.add(f"round {round_number}: program docked {times['docked']:.2f} s, pages "
                       f"{times['pages']:.2f} s, ready {times['ready']:.2f} s, track in tooltip "
                       f"{times['track']:.2f} s; goodvibes docked {theirs[-1]:.2f} s")
    ready = median([times["ready"] for times in ours])
    peer = median(theirs)
    report.add()
    report.add(f"start to ready, median of {ROUNDS} rounds:")
    for key in ("docked", "pages", "ready", "track"):
        report.add(f"  program {key:7} {median([times[key] for times in ours]):.2f} s")
    report.add(f"  goodvibes docked {peer:.2f} s")
    report.add(f"  ratio program ready / goodvibes docked: {ratio(ready, peer)}")
    report.save()


if __name__ == "__main__":
    main()
