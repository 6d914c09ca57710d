#!/usr/bin/env python3
"""A stand-in for a relay server's bootstrap DNS service, on 127.0.0.1 only.

relay_stand_in.py PORT CERT_CHAIN KEY ANSWERS_JSON LOG [STATUS]
  answers GET /bootstrap-dns?q=NAME over HTTPS with the JSON object
  {NAME: ANSWERS[NAME]} when NAME is in the answers file, else {}; with
  STATUS (e.g. 404) every request gets that status instead. Each request's
  raw target is appended to LOG, one per line.
"""
import http.server
import json
import ssl
import sys
import urllib.parse

port, chain, key, answers_file, log = sys.argv[1:6]
status = int(sys.argv[6]) if len(sys.argv) > 6 else 200
with open(answers_file) as f:
    answers = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        if status != 200 or url.path != "/bootstrap-dns":
            body = b"not here\n"
            self.send_response(status if status != 200 else 404)
        else:
            name = urllib.parse.parse_qs(url.query).get("q", [""])[0]
            body = json.dumps({name: answers[name]} if name in answers else {}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(chain, key)
srv = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
srv.serve_forever()
