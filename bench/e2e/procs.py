"""What /proc tells about a process tree: its members, memory, CPU time and
context switches. Every reader copes with a process that has just exited."""

import os

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
MEMORY_KEYS = ("Rss", "Pss", "Pss_Anon")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return ""


def stat_fields(path):
    """The fields of a stat file after the command name, which may hold spaces."""
    text = read(path)
    return text[text.rfind(")") + 2:].split() if text else []


def tree(root):
    """`root` and all its descendants, root first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = stat_fields(f"/proc/{entry}/stat")
            if fields:
                children.setdefault(int(fields[1]), []).append(int(entry))
    members, todo = [], [root]
    while todo:
        pid = todo.pop(0)
        members.append(pid)
        todo.extend(sorted(children.get(pid, [])))
    return members


def name(pid, tid=None):
    """A process's program name (threads may rename the main thread), or the
    name of one of its threads."""
    if tid is None:
        program = read(f"/proc/{pid}/cmdline").split("\0")[0]
        if program:
            return os.path.basename(program)
    task = f"/task/{tid}" if tid else ""
    return read(f"/proc/{pid}{task}/comm").strip() or "?"


def memory(pid):
    """Rss, Pss and Pss_Anon of one process in KiB, from smaps_rollup."""
    values = dict.fromkeys(MEMORY_KEYS, 0)
    for line in read(f"/proc/{pid}/smaps_rollup").splitlines():
        key, _, rest = line.partition(":")
        if key in values:
            values[key] = int(rest.split()[0])
    return values


def tree_memory(root):
    """{"total": {key: KiB}, "processes": [(pid, name, {key: KiB})]} for a tree."""
    rows = [(pid, name(pid), memory(pid)) for pid in tree(root)]
    total = {key: sum(row[2][key] for row in rows) for key in MEMORY_KEYS}
    return {"total": total, "processes": rows}


def cpu_ticks(pid):
    """utime + stime of a whole process (all its threads, live and ended)."""
    fields = stat_fields(f"/proc/{pid}/stat")
    return int(fields[11]) + int(fields[12]) if fields else None


class TreeCpu:
    """CPU time a process tree spends between `start` and `stop`. Sampled now
    and then in between, so that a process that starts or ends inside the
    window counts with what it was last seen to have used."""

    def __init__(self, root):
        self.root = root
        self.first, self.last, self.names = {}, {}, {}

    def start(self):
        self._sample(baseline=True)

    def sample(self):
        self._sample(baseline=False)

    def _sample(self, baseline):
        for pid in tree(self.root):
            ticks = cpu_ticks(pid)
            if ticks is not None:
                # A process first seen after the start began inside the window.
                self.first.setdefault(pid, ticks if baseline else 0)
                self.last[pid] = ticks
                self.names.setdefault(pid, name(pid))

    def seconds(self):
        """{(pid, name): CPU seconds} over the window so far."""
        return {(pid, self.names[pid]): (self.last[pid] - self.first[pid]) / CLOCK_TICK
                for pid in self.last}


def thread_switches(pid):
    """{tid: (thread name, voluntary, involuntary)} for the threads alive now."""
    found = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return found
    for tid in tids:
        counts = {}
        for line in read(f"/proc/{pid}/task/{tid}/status").splitlines():
            key, _, rest = line.partition(":")
            if key.endswith("ctxt_switches"):
                counts[key] = int(rest)
        if counts:
            found[int(tid)] = (name(pid, tid), counts["voluntary_ctxt_switches"],
                               counts["nonvoluntary_ctxt_switches"])
    return found
