"""CPU while playing: utime + stime of the whole process tree over a window
(RVT_BENCH_SECONDS, default 60) after a warm-up, the popup closed, for the
program, for gst-launch-1.0 playbin on the same stream (the lower bound), for
goodvibes and for a bare WebKit view, one after another in the same run, all
into the same sink. RVT_BENCH_ROUNDS repeats them (default 1); the figures are
medians.
"""

import os
import time

import procs
from players import PLAYERS, RUN, station, wait_streams
from program import Desktop
from report import Report, median, ratio

SECONDS = float(os.environ.get("RVT_BENCH_SECONDS", "60"))
ROUNDS = int(os.environ.get("RVT_BENCH_ROUNDS", "1"))
WARM_UP = 10


def measure(pid, stations):
    """{(pid, name): CPU seconds} over the window; the stream must stay up."""
    time.sleep(WARM_UP)
    connections = stations.state()["stream_connections"]
    cpu = procs.TreeCpu(pid)
    cpu.start()
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        time.sleep(min(5, max(0, deadline - time.monotonic())))
        cpu.sample()
    state = stations.state()
    assert state["open_streams"] == 1 and state["stream_connections"] == connections, state
    return cpu.seconds()


def main():
    report = Report("cpu")
    stations = station()
    # The floor only rests; every other player plays the stream.
    found = {player: [] for player, kind in PLAYERS.items() if hasattr(kind, "play")}
    with Desktop(RUN):
        for _ in range(ROUNDS):
            for player, rows in found.items():
                running = PLAYERS[player]().start()
                try:
                    running.wait_ready()
                    running.play(stations)
                    rows.append(measure(running.pid, stations))
                finally:
                    running.stop()
                wait_streams(stations, 0)
                total = sum(rows[-1].values())
                report.add(f"{player:10} {total:6.2f} s of CPU in {SECONDS:.0f} s "
                           f"({100 * total / SECONDS:.1f} % of one core)")
                if player == "program":
                    for (pid, name), seconds in rows[-1].items():
                        report.add(f"    {name:22} {seconds:6.2f} s")
    totals = {player: median([sum(row.values()) for row in rows]) for player, rows in found.items()}
    report.add()
    report.add(f"CPU while playing, {SECONDS:.0f} s window, median of {ROUNDS} rounds:")
    for player, total in totals.items():
        report.add(f"  {player:10} {total:6.2f} s ({100 * total / SECONDS:.1f} % of one core)")
    for peer in totals:
        if peer != "program":
            report.add(f"  ratio program / {peer:10}: {ratio(totals['program'], totals[peer])}")
    report.save()


if __name__ == "__main__":
    main()
