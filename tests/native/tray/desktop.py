"""A private desktop for the tray tests (tests/support/desktop-session.sh:
a scratch home, a session bus, Xvfb) with openbox, tray hosts and the tray
probe program. Every wait has a deadline; everything started is stopped
again."""

import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time

DEADLINE = 10.0
DESKTOP_SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support",
                               "desktop-session.sh")


def wait_for(condition, what, timeout=DEADLINE):
    """Polls `condition` until it returns something true, or fails."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class Session:
    """Scratch HOME and XDG folders, a private session bus, Xvfb and openbox."""

    def __init__(self, window_manager=True):
        self.window_manager = window_manager
        self.processes = []
        self.home = None
        self.env = None
        self._desktop = None
        self._release = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        self.home = tempfile.mkdtemp(prefix="tray-test-")
        env_file = os.path.join(self.home, "env")
        self._release = os.path.join(self.home, "release")
        os.mkfifo(self._release)
        # The session lasts until its command reads a line from the fifo.
        self._desktop = subprocess.Popen(
            [DESKTOP_SESSION, "--no-wm", "--", "/bin/sh", "-c",
             'env -0 > "$1.part" && mv "$1.part" "$1" && read line < "$2"', "session",
             env_file, self._release],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(env_file) or self._desktop.poll() is not None,
                 "the desktop session")
        if not os.path.exists(env_file):
            raise AssertionError("the desktop session did not start")
        with open(env_file, encoding="utf-8") as variables:
            self.env = dict(v.split("=", 1) for v in variables.read().split("\0") if "=" in v)

        if self.window_manager:
            # Windows mapped before openbox has fully started can stay
            # unmanaged: wait for the command it runs once it has.
            started = os.path.join(self.home, "openbox-started")
            self.spawn(["openbox", "--sm-disable", "--startup", "touch " + started])
            wait_for(lambda: os.path.exists(started), "openbox")

    def spawn(self, args, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def output(self, args, check=False):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=DEADLINE, check=check)
        return result.stdout

    def stop(self, process):
        """Ends one process that this session started."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=DEADLINE)
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream:
                stream.close()
        if process in self.processes:
            self.processes.remove(process)

    def close(self):
        for process in reversed(list(self.processes)):
            self.stop(process)
        if self._desktop is not None:
            try:
                release = os.open(self._release, os.O_WRONLY | os.O_NONBLOCK)
                os.write(release, b"\n")
                os.close(release)
            except OSError:
                self._desktop.terminate()
            try:
                self._desktop.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self._desktop.terminate()
                self._desktop.wait(timeout=DEADLINE)
            self._desktop = None
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    # X helpers -------------------------------------------------------------

    def start_trayer(self, edge="top", extra=()):
        host = self.spawn(["trayer", "--edge", edge, "--align", "right", "--widthtype",
                           "request", "--height", "24", "--SetDockType", "true", *extra])
        wait_for(lambda: self.windows_named("panel"), "trayer's panel")
        return host

    def windows_named(self, name):
        out = self.output(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name])
        return [int(w) for w in out.split()]

    def geometry(self, window):
        """(x, y, width, height) of an X window on the screen."""
        out = self.output(["xwininfo", "-id", str(window)])
        values = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[key] = int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, timeout=DEADLINE, check=True,
                       capture_output=True)


class Lines:
    """The lines a process writes to its standard output, gathered in order
    by a thread of their own so that every wait has a deadline."""

    def __init__(self, stream):
        self.lines = []
        self._queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self._queue.put(line.rstrip("\n"))

    def _drain(self, timeout):
        try:
            self.lines.append(self._queue.get(timeout=timeout))
        except queue.Empty:
            pass

    def mark(self):
        """An index into the output: later waits look only at lines after it."""
        while not self._queue.empty():
            self._drain(0)
        return len(self.lines)

    def wait_line(self, pattern, after=0, timeout=DEADLINE):
        regex = re.compile(pattern)
        end = time.monotonic() + timeout
        index = after
        while True:
            while index < len(self.lines):
                match = regex.search(self.lines[index])
                if match:
                    return match
                index += 1
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no line like %r; got %r" % (pattern, self.lines[after:]))
            self._drain(min(remaining, 0.1))

    def lines_after(self, mark, pattern=""):
        self.mark()
        return [line for line in self.lines[mark:] if re.search(pattern, line)]


class Probe(Lines):
    """The tray probe program: commands on its standard input, its lines of
    output collected in order."""

    def __init__(self, session, path, extra_env=None):
        env = dict(session.env)
        env.update(extra_env or {})
        self.process = subprocess.Popen([path], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, bufsize=1)
        session.processes.append(self.process)
        super().__init__(self.process.stdout)
        self.wait_line(r"^ready$")

    def command(self, text, reply=r"^(ok|error.*|rect .*|unknown.*)$"):
        start = self.mark()
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return self.wait_line(reply, after=start).group(0)

    def rect(self):
        reply = self.command("rect")
        if reply == "rect none":
            return None
        return tuple(int(v) for v in reply.split()[1:])

    def quit(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        return self.process.wait(timeout=DEADLINE)

