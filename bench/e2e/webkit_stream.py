"""WebKit alone playing the stream: the peer that tells whether memory that
grows while the program plays is WebKit's own, and what WebKit's media stack
costs in CPU. A bare WebKitGTK 4.1 view (through GObject introspection) in a
hidden window holds one <audio autoplay> on the station's stream, once with
the web context's default cache model and once with
WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER (the program's). Each process's anonymous
PSS is sampled every 10 s; the slopes are compared with the stream's own byte
rate. RVT_BENCH_SECONDS sets each run's length (default 180).
"""

import json
import os
import subprocess
import sys
import time

import procs
from players import STREAM_KIB_PER_MINUTE
from report import Report, slope

SECONDS = float(os.environ.get("RVT_BENCH_SECONDS", "180"))
MODELS = ("default", "document-viewer")


def play(model):
    """In a process of its own: plays the stream, prints one JSON row per sample."""
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2

    context = WebKit2.WebContext.new()
    if model == "document-viewer":
        context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
    policies = WebKit2.WebsitePolicies(autoplay=WebKit2.AutoplayPolicy.ALLOW)
    view = WebKit2.WebView(web_context=context, website_policies=policies)
    window = Gtk.Window()
    window.add(view)
    view.realize()
    view.load_html(f'<audio autoplay src="{os.environ["RVT_BENCH_STREAM_URL"]}"></audio>',
                   "https://localhost/")
    started = time.monotonic()
    # CPU from the first sample on, once the pipeline has started.
    cpu, cpu_since = procs.TreeCpu(os.getpid()), None

    def sample():
        nonlocal cpu_since
        row = {"seconds": round(time.monotonic() - started, 1)}
        for _, name, values in procs.tree_memory(os.getpid())["processes"]:
            row[name] = values["Pss_Anon"]
        if cpu_since is None:
            cpu.start()
            cpu_since = row["seconds"]
        else:
            cpu.sample()
            used = sum(cpu.seconds().values())
            print(json.dumps({"cpu_percent": 100 * used / (row["seconds"] - cpu_since)}))
        print(json.dumps(row), flush=True)
        if row["seconds"] >= SECONDS:
            Gtk.main_quit()
        return row["seconds"] < SECONDS

    GLib.timeout_add_seconds(10, sample)
    Gtk.main()


def main():
    report = Report("webkit-stream")
    report.add(f"a bare WebKit view playing the stream for {SECONDS:.0f} s; anonymous PSS slopes "
               f"(the stream itself: {STREAM_KIB_PER_MINUTE:.0f} KiB/min):")
    for model in MODELS:
        run = subprocess.run([sys.executable, __file__, model], capture_output=True, text=True,
                             timeout=SECONDS + 120)
        lines = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        rows = [line for line in lines if "seconds" in line]
        cpu = [line["cpu_percent"] for line in lines if "cpu_percent" in line]
        assert rows and cpu, run.stderr
        # Leave out the first half minute, while the media pipeline fills.
        slopes = ", ".join(f"{name} {slope(rows, name, 30):+.0f} KiB/min (end {rows[-1][name]} "
                           f"KiB)" for name in rows[-1] if name != "seconds")
        report.add(f"  cache model {model:15}: {slopes}; CPU {cpu[-1]:.1f} % of one core")
    report.save()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        play(sys.argv[1])
    else:
        main()
