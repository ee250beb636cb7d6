"""What an end-to-end scenario sees of the desktop, through X tools only."""

import json
import os
import re
import subprocess
import time
import urllib.request


class TimedOut(AssertionError):
    pass


def wait_for(what, condition, timeout=10.0, interval=0.1):
    """Polls `condition` until it returns a truthy value or `timeout` passes."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = condition()
        except (subprocess.CalledProcessError, OSError, ValueError) as error:
            last = error
        else:
            if last:
                return last
        time.sleep(interval)
    raise TimedOut(f"timed out after {timeout:.1f} s waiting for {what} (last: {last!r})")


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True, timeout=20).stdout


def window_ids():
    """Every client window id below the root, as integers."""
    tree = run("xwininfo", "-root", "-tree")
    return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", tree, re.M)]


def geometry(window):
    """(x, y, width, height, viewable) of a window, from xwininfo."""
    info = run("xwininfo", "-id", str(window))
    get = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
    viewable = "IsViewable" in info
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get(
        "Height"), viewable


def xprop(window, name):
    out = run("xprop", "-id", str(window), name, check=False)
    return None if "not found" in out or "no such" in out else out


class Station:
    """The control side of tests/e2e/station/station.py."""

    def __init__(self, port=18080, log_path=None):
        self.base = f"http://127.0.0.1:{port}"
        self.log_path = log_path

    def post(self, path, **body):
        request = urllib.request.Request(self.base + path, data=json.dumps(body).encode(),
                                         method="POST")
        with urllib.request.urlopen(request, timeout=5) as response:
            return json.load(response)

    def state(self):
        with urllib.request.urlopen(self.base + "/", timeout=5) as response:
            return json.load(response)

    def requests(self, path_prefix):
        """The logged requests whose path starts with `path_prefix`."""
        rows = []
        with open(self.log_path, encoding="utf-8") as f:
            for line in f:
                row = json.loads(line)
                if row.get("path", "").startswith(path_prefix):
                    rows.append(row)
        return rows


def screenshot(path, window=None):
    target = ["-window", str(window)] if window else ["-window", "root"]
    subprocess.run(["import", *target, path], check=True, timeout=20)
    return path


def pixel(path, x, y):
    """(r, g, b) of one pixel of a PNG, through ImageMagick."""
    out = run("convert", path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:")
    return tuple(int(v) for v in out.strip().split(","))


def reddest(path, area):
    """How much more red than green the reddest pixel of `area` is (0 to 255)."""
    x, y, width, height = area
    out = run("convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-fx", "r-g",
              "-format", "%[fx:int(255*maxima)]", "info:")
    return int(out.strip())


def env_with(**extra):
    env = dict(os.environ)
    env.update(extra)
    return env
