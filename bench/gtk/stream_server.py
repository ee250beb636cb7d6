#!/usr/bin/python3
"""An endless MP3 stream over HTTPS on loopback, paced near its bit rate.

    stream_server.py CERT KEY MP3

Prints its port on the first line; serves the MP3 again and again at /stream.
"""
import http.server
import ssl
import sys
import time

mp3 = open(sys.argv[3], "rb").read()
CHUNK = 4096
RATE = 128_000 // 8  # bytes per second


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        start = time.monotonic()
        sent = 0
        try:
            while True:
                for offset in range(0, len(mp3), CHUNK):
                    piece = mp3[offset:offset + CHUNK]
                    self.wfile.write(piece)
                    sent += len(piece)
                    ahead = sent / RATE - (time.monotonic() - start) - 2.0
                    if ahead > 0:
                        time.sleep(ahead)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
