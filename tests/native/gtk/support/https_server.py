#!/usr/bin/python3
"""A loopback HTTPS server for the HTTP plugin's tests.

    https_server.py CERT KEY

Prints its port on the first line, then one JSON line per accepted
connection ({"connection": n}) and per request ({"path", "host", "headers"},
header names in lower case).
"""
import http.server
import io
import json
import math
import ssl
import struct
import sys
import threading
import time
import wave

lock = threading.Lock()
connections = 0


def tone_wav(seconds=30, rate=8000):
    """A quiet 440 Hz tone as a WAV file."""
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / rate)))
                                  for i in range(seconds * rate)))
    return out.getvalue()


TONE = tone_wav()


def log(record):
    with lock:
        print(json.dumps(record), flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        headers = {name.lower(): value for name, value in self.headers.items()}
        log({"path": self.path, "host": self.headers.get("Host"), "headers": headers})
        if self.path.startswith("/api/hello"):
            self.reply(200, "application/json; charset=utf-8",
                       json.dumps({"greeting": "dzień dobry", "path": self.path}).encode(),
                       [("Set-Cookie", "session=abc123; Path=/; Secure; Max-Age=3600"),
                        ("X-Served-By", "test")])
        elif self.path.startswith("/api/big"):
            # Larger than one read of the client, sent in chunks.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(100):
                chunk = (f"{i:04d}" * 1000).encode()
                self.wfile.write(f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif self.path.startswith("/api/endless"):
            # A chunked body that never ends: 64 KiB at once, or one small
            # piece every 50 ms with "?trickle"; logs when the client leaves.
            self.endless("trickle" in self.path)
        elif self.path.startswith("/api/slow"):
            # Answers late, or never when the client gives up first.
            time.sleep(10)
            self.reply(200, "text/plain", b"late")
        elif self.path.startswith("/media/tone.wav"):
            self.reply(200, "audio/wav", TONE)
        elif self.path.startswith("/api/redirect-out"):
            target = self.path.split("to=", 1)[1]
            self.reply(302, "text/plain", b"moved", [("Location", target)])
        else:
            self.reply(404, "text/plain", b"nothing here")

    def endless(self, trickle):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"[" * (16 if trickle else 65536)
        sent = 0
        try:
            while True:
                self.wfile.write(f"{len(chunk):x}\r\n".encode() + chunk + b"\r\n")
                self.wfile.flush()
                sent += len(chunk)
                if trickle:
                    time.sleep(0.05)
        except OSError:
            log({"closed": self.path, "sent": sent})
            self.close_connection = True

    def reply(self, status, content_type, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def verify_request(self, request, client_address):
        global connections
        with lock:
            connections += 1
            count = connections
        log({"connection": count})
        return True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
