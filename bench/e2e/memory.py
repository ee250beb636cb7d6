"""Memory of the whole process tree at rest and while playing: PSS, anonymous
PSS and RSS summed over the program and its WebKit processes, from
/proc/<pid>/smaps_rollup; the median of a few samples taken after the tree has
settled. Peers in the same run: the floor (bench/floor/webkit_floor.cpp: three
related WebKit views with the program's settings and trivial pages; at rest
only), goodvibes (a tray icon, at rest and playing) and gst-launch-1.0 playbin
(playing only: the lower bound).
RVT_BENCH_SETTLE sets the settling time in seconds (default 30).
"""

import os
import time

import procs
from players import PLAYERS, RUN, station, wait_streams
from program import Desktop
from report import Report, mib, median, ratio

SETTLE = float(os.environ.get("RVT_BENCH_SETTLE", "30"))
SAMPLES, SAMPLE_EVERY = 5, 2


def settled_memory(pid):
    """The median of each figure over a few samples, and the last breakdown."""
    time.sleep(SETTLE)
    samples = []
    for _ in range(SAMPLES):
        samples.append(procs.tree_memory(pid))
        time.sleep(SAMPLE_EVERY)
    total = {key: median([s["total"][key] for s in samples]) for key in procs.MEMORY_KEYS}
    return {"total": total, "processes": samples[-1]["processes"]}


def breakdown(report, label, measured):
    for pid, name, values in measured["processes"]:
        report.add(f"    {label:8} {name:22} PSS {mib(values['Pss']):>10}  anon "
                   f"{mib(values['Pss_Anon']):>10}  RSS {mib(values['Rss']):>10}")


def main():
    report = Report("memory")
    stations = station()
    found = {}
    with Desktop(RUN):
        for label, states in (("program", ("rest", "playing")), ("floor", ("rest",)),
                              ("goodvibes", ("rest", "playing")), ("gst-launch", ("playing",))):
            player = PLAYERS[label]().start()
            try:
                player.wait_ready()
                for state in states:
                    if state == "playing":
                        player.play(stations)
                    found[label, state] = settled_memory(player.pid)
            finally:
                player.stop()
            wait_streams(stations, 0)

    report.add(f"memory of the process tree (median of {SAMPLES} samples after {SETTLE:.0f} s):")
    for (player, state), measured in found.items():
        total = measured["total"]
        report.add(f"  {player:10} {state:7} PSS {mib(total['Pss']):>10}  anonymous PSS "
                   f"{mib(total['Pss_Anon']):>10}  RSS {mib(total['Rss']):>10}  "
                   f"({len(measured['processes'])} processes)")
    report.add("  the program's processes (last sample):")
    breakdown(report, "rest", found["program", "rest"])
    breakdown(report, "playing", found["program", "playing"])
    report.add("ratios (program / peer):")
    for state, peer in (("rest", "floor"), ("rest", "goodvibes"), ("playing", "goodvibes"),
                        ("playing", "gst-launch")):
        ours, theirs = found["program", state]["total"], found[peer, state]["total"]
        report.add(f"  {state:7} against {peer:10}: PSS {ratio(ours['Pss'], theirs['Pss'])}, "
                   f"anonymous PSS {ratio(ours['Pss_Anon'], theirs['Pss_Anon'])}")
    ours, floor = found["program", "rest"]["total"], found["floor", "rest"]["total"]
    report.add(f"goal: anonymous PSS at rest, program / floor (at most 1.2x): "
               f"{ratio(ours['Pss_Anon'], floor['Pss_Anon'])}")
    report.save()


if __name__ == "__main__":
    main()
