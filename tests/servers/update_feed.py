#!/usr/bin/env python3
"""A stand-in for the package server's update feed, on 127.0.0.1 only.

update_feed.py PORT CERT_CHAIN KEY FEED_DIR
  answers GET /CASE/... over HTTPS with the bytes of FEED_DIR/CASE.json
  (status 200, or the number in FEED_DIR/CASE.status when that exists);
  404 when there is no such file. Each request is appended to
  FEED_DIR/CASE.log as one JSON line: {"method", "target", "headers"}.
  Tests point the program's feed address at https://127.0.0.1:PORT/CASE and
  write the answer they want first, so one server serves every case.
  GET /CASE.png answers FEED_DIR/CASE.png as a picture that may be kept for
  an hour (the demo's profile pictures).
"""
import http.server
import json
import os
import ssl
import sys

port, chain, key, feed_dir = sys.argv[1:5]


def case_file(case, ext):
    # Case names are single path elements of letters, digits, "-" and "_".
    if not case or not all(c.isalnum() or c in "-_" for c in case):
        return None
    return os.path.join(feed_dir, case + ext)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        case = self.path.lstrip("/").split("/", 1)[0]
        if case.endswith(".png") and case_file(case[:-4], ".png"):
            return self.send_picture(case_file(case[:-4], ".png"))
        log = case_file(case, ".log")
        if log:
            with open(log, "a") as f:
                f.write(json.dumps({"method": "GET", "target": self.path,
                                    "headers": {k: v for k, v in self.headers.items()}}) + "\n")
        body, status = b"no such feed\n", 404
        answer = case_file(case, ".json")
        if answer and os.path.exists(answer):
            with open(answer, "rb") as f:
                body = f.read()
            status = 200
            status_file = case_file(case, ".status")
            if os.path.exists(status_file):
                with open(status_file) as f:
                    status = int(f.read().strip())
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_picture(self, path):
        if not os.path.exists(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Cache-Control", "max-age=3600")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write("update_feed: " + (fmt % args) + "\n")


ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(chain, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
server.serve_forever()
