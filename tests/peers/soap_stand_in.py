#!/usr/bin/python3
"""Loopback stand-in of a SOAP service for the SOAP runtime tests.

Records every POST (path, headers, body) as <n>.json in --record-dir before answering, and answers from
the table in --table (a JSON list, read again for each request): the first rule whose "action" is found
in the SOAPAction header or the content type (a rule without "action" matches anything) gives "status",
"content_type", "body" (text, sent as UTF-8) or "body_base64" (the bytes to send) and an optional
"delay" in seconds; "echo" (a regular expression) puts its first group, found in the request's body, in
place of each "{echo}" in the body; "encoding" ("gzip" or "deflate") sends the body compressed with its Content-Encoding,
"chunked" (true) sends the body (compressed or not) in chunks of 64 KiB without a Content-Length, and
"stream" ({"prefix", "piece", "count"}) sends the prefix and count pieces chunked, without a
Content-Length. Writes its port to --port-file once
listening on 127.0.0.1 and stops by itself after --lifetime seconds.
"""
import argparse
import base64
import gzip
import http.server
import json
import os
import re
import ssl
import threading
import time
import zlib

from peer_common import announce


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        with server.lock:
            server.count += 1
            number = server.count
        record = {"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        name = os.path.join(server.record_dir, "%d.json" % number)
        with open(name + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(name + ".tmp", name)
        rule = self.pick(record)
        time.sleep(rule.get("delay", 0))
        reply = base64.b64decode(rule["body_base64"]) if "body_base64" in rule else rule.get("body", "").encode("utf-8")
        if "echo" in rule:
            found = re.search(rule["echo"], record["body"])
            reply = reply.replace(b"{echo}", found.group(1).encode("utf-8") if found else b"")
        if rule.get("encoding") == "gzip":
            reply = gzip.compress(reply)
        elif rule.get("encoding") == "deflate":
            reply = zlib.compress(reply)
        self.send_response(rule.get("status", 200))
        self.send_header("Content-Type", rule.get("content_type", "text/xml; charset=utf-8"))
        if "location" in rule:
            self.send_header("Location", rule["location"])
        if "encoding" in rule:
            self.send_header("Content-Encoding", rule["encoding"])
        if "stream" in rule or rule.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        try:
            if "stream" in rule:
                self.stream(rule["stream"])
            elif rule.get("chunked"):
                for at in range(0, len(reply), 65536):
                    self.chunk(reply[at:at + 65536])
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.write(reply)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

    def stream(self, stream):
        self.chunk(stream["prefix"].encode("utf-8"))
        piece = stream["piece"].encode("utf-8")
        for _ in range(stream["count"]):
            self.chunk(piece)
        self.wfile.write(b"0\r\n\r\n")

    def pick(self, record):
        with open(self.server.table, encoding="utf-8") as f:
            rules = json.load(f)
        action = record["headers"].get("soapaction", "") + " " + record["headers"].get("content-type", "")
        for rule in rules:
            if "action" not in rule or rule["action"] in action:
                return rule
        return {"status": 404, "content_type": "text/plain", "body": "no rule"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.table, server.record_dir = args.table, args.record_dir
    server.lock, server.count = threading.Lock(), 0
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    announce(server.server_address[1], args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
