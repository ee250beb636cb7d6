#!/usr/bin/python3
"""A local Radio Velmora for end-to-end tests.

Serves, over HTTPS with a test certificate, what the player talks to:
  - the stream server on port 11608: /stats?sid=1&json=1, /played?sid=1&type=json
    and /stream (an endless MP3 paced at its bitrate);
  - on port 443, by Host header: the provider's widget data
    (/widgets,customBox/index&...) and the station site's cover service
    (/wp-json/radio-velmora/v1/cover?q=...) plus cover images under /art/.

A plain-HTTP control server on 127.0.0.1 changes the track, covers, show and
fault modes, and reports what the servers saw. Fault modes of a source: "down",
"slow", "status", "badjson" and "endless" (a chunked body that never ends);
POST /title-pad makes the line of the song on air huge, POST /stream/stop with how "stall"
keeps the open streams open without another byte. Every request is logged as one
JSON line to <state-dir>/requests.log.
"""

import argparse
import json
import os
import socket
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# How long a stalled stream is held open at most, unless the client leaves.
STALL_HOLD_S = 120

# Garbling as the playout software does it: the inverse of the page's repair
# for the letters it knows.
GARBLE = {"Ą": "\x04", "ą": "\x05", "Ć": "\x06", "ć": "\x07", "Ę": "\x18", "ę": "\x19",
          "ż": "|", "Ż": "{", "ś": "[", "ł": "B", "ń": "D"}


def garble(text):
    return "".join(GARBLE.get(ch, ch) for ch in text)


class Station:
    """The station's state, shared by all handlers under one lock."""

    def __init__(self, state_dir, mp3, stream_port):
        self.lock = threading.Lock()
        self.state_dir = state_dir
        self.log_file = open(os.path.join(state_dir, "requests.log"), "a", buffering=1,
                             encoding="utf-8")
        self.mp3 = mp3
        self.stream_port = stream_port
        self.track = {"artist": "Kayah", "title": "Śpiewam o miłości"}
        self.widget_track = None  # None: the widget reports the current track
        self.widget_cover = ""
        self.site_covers = {}
        self.show = {"name": "Poranek", "djname": "Ola"}
        self.bitrate = "128"
        self.listeners = 7
        now = int(time.time())
        self.history = [(now - 240, {"artist": "Dżem", "title": "Wehikuł czasu"}),
                        (now - 480, {"artist": "Budka Suflera", "title": "Jolka, Jolka pamiętasz"}),
                        (now - 720, {"artist": "Lady Pank", "title": "Mniej niż zero"})]
        self.faults = {}  # source -> mode
        self.stream_generation = 0  # bumped to drop or end open streams
        self.stream_end_mode = "drop"
        self.title_pad = 0  # characters added to the line of the song on air
        self.open_streams = 0
        self.stream_connections = 0
        self.widget_jsonp = False

    def log(self, **entry):
        entry["t"] = time.time()
        self.log_file.write(json.dumps(entry) + "\n")

    def song_line(self, track):
        """The line as the servers send it; only the song on air is padded."""
        pad = "x" * self.title_pad if track is self.track else ""
        return garble(f"{track['artist']} - {track['title']}") + pad

    def snapshot(self):
        with self.lock:
            return {
                "track": dict(self.track), "widget_track": self.widget_track,
                "faults": dict(self.faults), "open_streams": self.open_streams,
                "stream_connections": self.stream_connections,
            }


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    station = None  # set on the subclass

    def log_message(self, *args):
        pass

    def fault(self, source):
        """Applies a fault mode; True when the request has been dealt with."""
        with self.station.lock:
            mode = self.station.faults.get(source)
        if mode == "down":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return True
        if mode == "slow":
            time.sleep(11)
            return False
        if mode == "status":
            self.reply(503, "text/plain", b"unavailable")
            return True
        if mode == "badjson":
            self.reply(200, "application/json", b"{not json")
            return True
        if mode == "endless":
            self.endless_body()
            return True
        return False

    def endless_body(self):
        """A JSON body in chunks, as fast as the client takes them, until it leaves."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b'{"songtitle": "' + b"x" * 65536
        sent = 0
        try:
            while True:
                self.wfile.write(f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n")
                sent += len(chunk)
        finally:
            self.station.log(event="endless-closed", path=self.path, sent=sent)

    def reply(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def reply_json(self, value):
        self.reply(200, "application/json", json.dumps(value).encode())

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        self.station.log(host=host, port=self.server.server_port, path=self.path)
        try:
            self.route(host)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def route(self, host):
        parsed = urllib.parse.urlsplit(self.path)
        if self.server.server_port == self.station.stream_port:
            if parsed.path == "/stats":
                return self.fault("stats") or self.stats()
            if parsed.path == "/played":
                return self.fault("history") or self.played()
            if parsed.path == "/stream":
                return self.stream()
        elif host.startswith("widgets."):
            if parsed.path.startswith("/widgets,customBox/index"):
                return self.fault("widget") or self.widget()
        else:
            if parsed.path == "/wp-json/radio-velmora/v1/cover":
                return self.fault("cover") or self.cover(parsed.query)
            if parsed.path.startswith("/art/"):
                return self.art()
        self.reply(404, "text/plain", b"not found")

    # Answers are made under the lock and sent outside it: a client that stops
    # reading a large answer must not hold up the other handlers.
    def stats(self):
        s = self.station
        with s.lock:
            answer = {
                "songtitle": s.song_line(s.track), "bitrate": s.bitrate,
                "currentlisteners": s.listeners, "streamstatus": 1,
            }
        self.reply_json(answer)

    def played(self):
        s = self.station
        with s.lock:
            rows = [{"playedat": int(time.time()), "title": s.song_line(s.track)}]
            rows += [{"playedat": at, "title": s.song_line(t)} for at, t in s.history[:9]]
        self.reply_json(rows)

    def widget(self):
        s = self.station
        with s.lock:
            track = s.widget_track or s.track
            body = {"response": {
                "informationjson": {
                    "getNowData": {
                        "songtitle": s.song_line(track), "currentalbumcover": s.widget_cover,
                        "bitrate": s.bitrate, "currentlisteners": s.listeners,
                        "streamstatus": 1,
                    },
                    "getNowDataReal": {"now": dict(s.show)},
                    "songHistory": [],
                },
                "coverjson": {"img_src": ""},
            }}
            jsonp = s.widget_jsonp
        text = json.dumps(body)
        self.reply(200, "application/json", ("(" + text + ")" if jsonp else text).encode())

    def cover(self, query):
        q = urllib.parse.parse_qs(query).get("q", [""])[0]
        with self.station.lock:
            url = self.station.site_covers.get(q.lower().strip(), "")
        self.reply_json({"url": url})

    def art(self):
        with open(os.path.join(self.station.state_dir, "cover.png"), "rb") as f:
            self.reply(200, "image/png", f.read())

    def stream(self):
        s = self.station
        with s.lock:
            refused = s.faults.get("stream") == "refuse"
            generation = s.stream_generation
            if not refused:
                s.open_streams += 1
                s.stream_connections += 1
        if refused:
            return self.reply(503, "text/plain", b"stream unavailable")
        s.log(event="stream-open")
        try:
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Cache-Control", "no-store")
            self.send_header("Connection", "close")
            self.end_headers()
            self.pace(generation)
        finally:
            with s.lock:
                s.open_streams -= 1
            s.log(event="stream-close")
            self.close_connection = True

    def pace(self, generation):
        """Sends the MP3 in a loop at its own bitrate until told to stop; a
        stalled stream sends nothing more and ends only when the client
        leaves, or after STALL_HOLD_S."""
        s = self.station
        per_second = 16000  # 128 kbit/s
        chunk = per_second // 10
        data, offset, started, sent = s.mp3, 0, time.monotonic(), 0
        while True:
            with s.lock:
                if s.stream_generation != generation:
                    if s.stream_end_mode == "stall":
                        break
                    if s.stream_end_mode == "drop":
                        self.connection.shutdown(socket.SHUT_RDWR)
                    return
            piece = data[offset:offset + chunk]
            offset = (offset + chunk) % len(data)
            self.wfile.write(piece)
            sent += len(piece)
            ahead = sent / per_second - (time.monotonic() - started)
            if ahead > 0.5:
                time.sleep(ahead - 0.5)
        self.hold_stalled()

    def hold_stalled(self):
        """Keeps the connection open without a byte until the client closes it."""
        self.connection.settimeout(0.5)
        deadline = time.monotonic() + STALL_HOLD_S
        while time.monotonic() < deadline:
            try:
                if not self.connection.recv(1024):
                    return
            except socket.timeout:
                continue
            except (OSError, ssl.SSLError):
                return


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    station = None

    def log_message(self, *args):
        pass

    def reply_json(self, value, status=200):
        # Escaped, so that a title with a lone surrogate can be reported too.
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.reply_json(self.station.snapshot())

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            body = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return self.reply_json({"error": "bad json"}, 400)
        s = self.station
        with s.lock:
            if self.path == "/track":
                s.history.insert(0, (int(time.time()), s.track))
                s.track = {"artist": body["artist"], "title": body["title"]}
                s.widget_track = body.get("widget_lags") and s.history[0][1] or None
                s.widget_cover = body.get("widget_cover", "")
            elif self.path == "/site-cover":
                s.site_covers[body["song"].lower().strip()] = body["url"]
            elif self.path == "/show":
                s.show = {"name": body.get("name", ""), "djname": body.get("djname", "")}
            elif self.path == "/fault":
                if body.get("mode"):
                    s.faults[body["source"]] = body["mode"]
                else:
                    s.faults.pop(body["source"], None)
            elif self.path == "/stream/stop":
                s.stream_end_mode = body.get("how", "drop")
                s.stream_generation += 1
            elif self.path == "/title-pad":
                s.title_pad = int(body.get("size", 0))
            elif self.path == "/jsonp":
                s.widget_jsonp = bool(body.get("on"))
            else:
                return self.reply_json({"error": "unknown"}, 404)
        self.reply_json({"ok": True})


def serve_tls(handler, port, context):
    server = ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--mp3", required=True)
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--control-port", type=int, default=18080)
    parser.add_argument("--site-port", type=int, default=443)
    parser.add_argument("--stream-port", type=int, default=11608)
    args = parser.parse_args()

    with open(args.mp3, "rb") as f:
        mp3 = f.read()
    station = Station(args.state_dir, mp3, args.stream_port)
    handler = type("StationHandler", (Handler,), {"station": station})
    control = type("StationControl", (ControlHandler,), {"station": station})

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    serve_tls(handler, args.stream_port, context)
    serve_tls(handler, args.site_port, context)
    control_server = ThreadingHTTPServer(("127.0.0.1", args.control_port), control)
    control_server.daemon_threads = True
    with open(os.path.join(args.state_dir, "station.ready"), "w") as f:
        f.write("ready\n")
    control_server.serve_forever()


if __name__ == "__main__":
    main()
