"""What a misbehaving station costs: the program, at rest, against each fault
for RVT_BENCH_FAULT_SECONDS (default 60) with the tray menu's refresh every
5 s besides the page's own poll: the statistics and widget data as chunked
bodies that never end, and a title of 50 MB (then 1 MB) in every song line.
For each: the tree's anonymous PSS and RSS before, at the peak (sampled every
2 s) and 30 s after the fault, and the seconds from the fault's end until the
next normal song is in the tooltip.
"""

import os
import time

import procs
from players import Program, RUN, station
from program import Desktop
from report import Report, mib

SECONDS = float(os.environ.get("RVT_BENCH_FAULT_SECONDS", "60"))


def endless(stations, on):
    for source in ("stats", "widget"):
        stations.post("/fault", source=source, mode="endless" if on else "")


def title_of(size):
    def apply(stations, on):
        stations.post("/title-pad", size=size if on else 0)
    return apply


FAULTS = [("endless bodies", endless), ("50 MB title", title_of(50_000_000)),
          ("1 MB title", title_of(1_000_000))]


def under_fault(program, stations, apply):
    """Samples the tree while the fault lasts; gives (before, peak, after, seconds to recover)."""
    pid = program.pid
    before = procs.tree_memory(pid)["total"]
    peak = dict(before)
    apply(stations, True)
    end = time.monotonic() + SECONDS
    next_refresh = 0
    while time.monotonic() < end:
        if time.monotonic() >= next_refresh:
            program.choose("refresh")
            next_refresh = time.monotonic() + 5
        now = procs.tree_memory(pid)["total"]
        peak = {key: max(peak[key], now[key]) for key in peak}
        time.sleep(2)
    apply(stations, False)
    title = f"Po burzy {int(time.time())}"
    stations.post("/track", artist="Kult", title=title)
    ended = time.monotonic()
    while title not in program.tooltip():
        assert time.monotonic() - ended < 120, "the next song never reached the tooltip"
        if time.monotonic() >= next_refresh:
            program.choose("refresh")
            next_refresh = time.monotonic() + 5
        time.sleep(0.2)
    recovered = time.monotonic() - ended
    time.sleep(30)
    return before, peak, procs.tree_memory(pid)["total"], recovered


def main():
    report = Report("faults")
    stations = station()
    with Desktop(RUN):
        program = Program().start()
        try:
            program.wait_ready()
            time.sleep(20)
            report.add(f"each fault for {SECONDS:.0f} s, refresh every 5 s; anonymous PSS / RSS of the tree")
            for name, apply in FAULTS:
                before, peak, after, recovered = under_fault(program, stations, apply)
                report.add(f"  {name:15} before {mib(before['Pss_Anon'])} / {mib(before['Rss'])}, "
                           f"peak {mib(peak['Pss_Anon'])} / {mib(peak['Rss'])} "
                           f"(+{mib(peak['Pss_Anon'] - before['Pss_Anon'])} anon), "
                           f"30 s after {mib(after['Pss_Anon'])} / {mib(after['Rss'])}; "
                           f"next song in the tooltip {recovered:.1f} s after the fault")
        finally:
            program.stop()
    report.save()


if __name__ == "__main__":
    main()
