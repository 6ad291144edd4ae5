#!/usr/bin/env python3
"""Loopback HTTP(S) server for the HTTP helper tests.

Writes its port to --port-file (and prints it) once listening on 127.0.0.1 and stops by itself after --lifetime seconds.
Routes: /text (UTF-8 body that names another charset), /redirect (to /text), /status/<code>,
/slow (sends nothing for --slow seconds), anything else 404.
"""
import argparse
import http.server
import ssl
import sys
import threading
import time

from peer_common import announce

BODY = "Merhaba Dünya: şğüıöç".encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/text":
            self.send_body(200, BODY, "text/plain; charset=iso-8859-9")
        elif self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/text")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path.startswith("/status/"):
            self.send_body(int(self.path.split("/")[2]), b"status page", "text/plain")
        elif self.path == "/slow":
            time.sleep(self.server.slow)
            self.send_body(200, b"late", "text/plain")
        else:
            self.send_body(404, b"not found", "text/plain")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--slow", type=float, default=5)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.slow = args.slow
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    announce(server.server_address[1], args.port_file)
    server.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()
