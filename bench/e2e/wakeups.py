"""Wake-ups of the program's own (UI) process at rest, over a window
(RVT_BENCH_SECONDS, default 60), the popup closed and nothing playing, against
goodvibes at rest (a tray icon, nothing playing) in the same run.

A thread that sleeps and wakes is switched out once per wake-up, so the count
of the scheduler's sched:sched_switch events of the process's threads (perf
stat -p, which follows threads started inside the window too) is the figure.
The voluntary and involuntary context switches of each thread
(/proc/<pid>/task/<tid>/status, sampled every second) say which threads woke;
the station's log says how many requests the page's 15 s poll made meanwhile,
through the HTTP plugin in the UI process. The WebKit processes are shown for
comparison only.
"""

import os
import subprocess
import time

import procs
from players import RUN, Goodvibes, Program, request_times
from program import Desktop
from report import Report, ratio

SECONDS = float(os.environ.get("RVT_BENCH_SECONDS", "60"))
SETTLE = 20
POLL_TAIL = 3  # seconds after a station request that its handling may take


def switches(pid):
    """{tid: (name, voluntary, involuntary)} for a process, and for its children."""
    return {member: procs.thread_switches(member) for member in procs.tree(pid)}


def window(pid, label):
    """Switch counts of `pid` and its tree over the window."""
    output = os.path.join(RUN, f"perf-{label}.csv")
    time.sleep(SETTLE)
    started = time.time()
    before = switches(pid)
    perf = subprocess.Popen(["perf", "stat", "-x", ",", "-e", "sched:sched_switch", "-p",
                             str(pid), "-o", output, "--", "sleep", str(SECONDS)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    last, busy, seen = before, [], ui_total(before, pid)
    while perf.poll() is None:
        time.sleep(1)
        # Threads that ended keep their last counts; new ones start from zero.
        now = switches(pid)
        last = {member: {**last.get(member, {}), **threads} for member, threads in now.items()}
        if ui_total(last, pid) != seen:
            busy.append(time.time())
        seen = ui_total(last, pid)
    requests = request_times("/", started, started + SECONDS)
    # A second is the page's poll's doing when a request went out in it or
    # shortly before (the answer and the relabelling follow the request).
    polling = [t for t in busy if any(-1 <= t - at <= POLL_TAIL for at in requests)]
    return {"perf": perf_count(output), "before": before, "after": last,
            "requests": len(requests), "busy_seconds": len(busy),
            "idle_busy_seconds": len(busy) - len(polling)}


def ui_total(counts, pid):
    return sum(voluntary + involuntary for _, voluntary, involuntary in counts.get(pid, {}).values())


def perf_count(path):
    try:
        with open(path) as f:
            for line in f:
                fields = line.split(",")
                if len(fields) > 3 and fields[2] == "sched:sched_switch":
                    # perf says "<not counted>" when no thread ran at all.
                    return 0 if fields[3] == "0" else int(fields[0])
    except (OSError, ValueError):
        pass
    return None


def thread_rows(before, after):
    rows = []
    for tid, (name, voluntary, involuntary) in after.items():
        _, was_voluntary, was_involuntary = before.get(tid, (name, 0, 0))
        rows.append((name, tid, voluntary - was_voluntary, involuntary - was_involuntary))
    return rows


def describe(report, label, pid, measured):
    per_second = measured["perf"] / SECONDS if measured["perf"] is not None else None
    ui = thread_rows(measured["before"].get(pid, {}), measured["after"].get(pid, {}))
    woke = sum(row[2] + row[3] for row in ui)
    report.add(f"{label}: {measured['perf']} sched_switch events in {SECONDS:.0f} s "
               f"({per_second:.2f}/s); /proc: {woke} switches "
               f"({sum(row[2] for row in ui)} voluntary); seconds with any: "
               f"{measured['busy_seconds']}, of them away from the page's requests: "
               f"{measured['idle_busy_seconds']}; station requests meanwhile: "
               f"{measured['requests']}")
    for name, tid, voluntary, involuntary in sorted(ui, key=lambda row: -row[2] - row[3]):
        if voluntary or involuntary:
            main = " (main thread)" if tid == pid else ""
            report.add(f"    thread {name:18} {voluntary:5} voluntary {involuntary:4} involuntary"
                       f"{main}")
    for member in measured["after"]:
        if member != pid:
            rows = thread_rows(measured["before"].get(member, {}), measured["after"][member])
            report.add(f"    child {procs.name(member):22} {sum(r[2] + r[3] for r in rows):6} "
                       f"switches (for comparison)")
    return per_second


def main():
    report = Report("wakeups")
    with Desktop(RUN):
        program = Program().start()
        try:
            program.wait_ready()
            program.move_away()
            ours = window(program.pid, "program")
            ours_rate = describe(report, "program UI process", program.pid, ours)
        finally:
            program.stop()
        peer = Goodvibes().start()
        try:
            peer.wait_ready()
            theirs = window(peer.pid, "goodvibes")
            theirs_rate = describe(report, "goodvibes", peer.pid, theirs)
        finally:
            peer.stop()
    report.add()
    report.add(f"wake-ups at rest over {SECONDS:.0f} s: program {ours_rate:.2f}/s, goodvibes "
               f"{theirs_rate:.2f}/s, ratio {ratio(ours_rate, theirs_rate)}")
    report.save()


if __name__ == "__main__":
    main()
