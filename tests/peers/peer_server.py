#!/usr/bin/python3
"""Stand-ins of the suite's servers for tests and demos, on 127.0.0.1 only.

Modes:
  webservice  the customer web service over HTTPS (POST /api/BrivanApi/v1 with {"reqdata": ...},
              AES-128 enciphered both ways) and the authentication service's user-info GET
  panel       the control-panel server: plain HTTP files under --root, with Range support
  norange     a file server that answers every request with the whole file (200)
  nolength    a file server that sends no Content-Length and closes the connection at the end

The port is chosen by the OS, printed as the first line on stdout and written to --port-file. The server ends by itself after
--lifetime seconds.

File-server query knobs (any mode but webservice): ?rate=BYTES_PER_SECOND throttles the body (over
--rate, the default pace of every body; 0 is no limit), ?cut=N closes the connection after N body bytes,
?status=N answers with that HTTP status and no file, ?stall=SECONDS waits that long before answering,
?answer=close closes the connection unanswered and ?answer=garbage answers a line that is not HTTP,
?redirect=once redirects (302) to the path without the query, ?redirect=loop to the same address again.
?hold=N (over --hold) holds a reply that starts at the file's first byte after N body bytes: the rest
trickles (1 KiB every 0.1 s) but for its last byte, which never comes, so the reply ends only when the
client closes the connection (with &trickle=0 nothing follows the first N bytes). A test that cancels a
download in flight thus never races the transfer; the resume (a range request) goes at full speed.
?release=NAME holds such a reply after its first N bytes (?hold, none by default) until the file NAME
appears under --root, then sends the rest at once.
HEAD answers as GET would, without the body; ?head= makes it misbehave while GET works: close (closes the
connection unanswered), garbage (a line that is not HTTP), stall (no answer until the client gives up), or a
status code. The panel sends an ETag and Last-Modified and honours If-Range (a validator that no longer matches gets
the whole file); ?validators=none sends neither, ?validators=lastmodified only Last-Modified,
?ifrange=ignore answers a range whatever If-Range says. It answers If-None-Match (else If-Modified-Since) with
304 and no body while the file is the one named; ?conditions=ignore sends the whole file whatever they say. The
log notes both headers and a 304 ("status").

Web-service faults (--fault, or the first word of --fault-file, read at every request):
  ok, fail (success false), failsecret (success false, the message holding secrets), otherid (another request id), html (an HTML page with status 200),
  status500, garbage (text that does not decipher), notobject (a deciphered JSON array), stall.
"""

import argparse
import base64
import email.utils
import hashlib
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

from peer_common import announce

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

ARGS = None
# A failure message that carries what a log must never show.
SECRET_MESSAGE = ("Oturum reddedildi token=t0k3n password=pa55 https://usr:pa55@h/x?access_token=t0k3n "
                  "refresh_token=t0k3n client_secret=s3cr3t Authorization: Bearer t0k3nb3arer")
LOG_LOCK = threading.Lock()

DEFAULT_ROWS = [
    {"PROG_KODU": "QVX", "VERSIYON": "26.02.03", "DOWNLOAD_URL": "https://127.0.0.1/files/qvx9setup.exe"},
    {"PROG_KODU": "PNX", "VERSIYON": "26.02.04", "DOWNLOAD_URL": "https://127.0.0.1/files/pnx9setup.exe"},
]


def aes_key(password):
    return hashlib.sha256(password.encode("utf-16-le")).digest()[:16]


def encipher(text, password):
    padder = padding.PKCS7(128).padder()
    plain = padder.update(text.encode("utf-16-le")) + padder.finalize()
    enc = Cipher(algorithms.AES(aes_key(password)), modes.CBC(bytes(16))).encryptor()
    return base64.b64encode(enc.update(plain) + enc.finalize()).decode("ascii")


def decipher(text, password):
    dec = Cipher(algorithms.AES(aes_key(password)), modes.CBC(bytes(16))).decryptor()
    plain = dec.update(base64.b64decode(text)) + dec.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return (unpadder.update(plain) + unpadder.finalize()).decode("utf-16-le")


def log(entry):
    if not ARGS.log:
        return
    with LOG_LOCK, open(ARGS.log, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def current_fault():
    if ARGS.fault_file and os.path.exists(ARGS.fault_file):
        with open(ARGS.fault_file, encoding="utf-8") as f:
            words = f.read().split()
            if words:
                return words[0]
    return ARGS.fault


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    head_only = False

    def log_message(self, fmt, *args):
        pass

    def send_body(self, status, body, content_type="text/plain; charset=utf-8"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not self.head_only:
            self.wfile.write(data)

    # ---- customer web service -------------------------------------------------------------------

    def do_POST(self):
        if ARGS.mode != "webservice" or urlsplit(self.path).path != "/api/BrivanApi/v1":
            return self.send_body(404, "not found")
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        entry = {"path": self.path, "content_type": self.headers.get("Content-Type"),
                 "content_encoding": self.headers.get("Content-Encoding"), "body": raw.decode("utf-8", "replace")}
        try:
            plain = decipher(json.loads(raw)["reqdata"], ARGS.key)
            entry["plain"] = plain
            command = json.loads(plain)
        except Exception as e:  # a request that does not decipher is answered like the service would
            entry["error"] = str(e)
            log(entry)
            return self.send_body(400, "bad request")
        log(entry)
        self.answer(command)

    def answer(self, command):
        fault = current_fault()
        if fault == "stall":
            # No answer at all, until the client gives up (or --stall seconds have passed).
            self.wait_for_close(ARGS.stall)
            self.close_connection = True
            return
        if fault == "html":
            return self.send_body(200, "<!DOCTYPE html><html><body>Service Unavailable</body></html>",
                                  "text/html; charset=utf-8")
        if fault == "status500":
            return self.send_body(500, encipher('{"success":true}', ARGS.key))
        if fault == "garbage":
            return self.send_body(200, "this is not a cipher text")
        if fault == "notobject":
            return self.send_body(200, encipher("[1,2,3]", ARGS.key))
        reply = {"success": True, "request_id": command.get("REQUEST_ID", ""), "error_message": "",
                 "data": self.rows(command), "timestamp": "2026-02-03T14:05:09", "extra": {"kept": "as is"}}
        if fault == "fail":
            reply.update(success=False, data=None, error_message="Vergi numarası bulunamadı")
        elif fault == "failsecret":
            reply.update(success=False, data=None, error_message=SECRET_MESSAGE)
        elif fault == "otherid":
            reply["request_id"] = "{00000000-0000-0000-0000-000000000000}"
        # Padding blanks around the cipher text: the client trims the body.
        self.send_body(200, "  " + encipher(json.dumps(reply, ensure_ascii=False), ARGS.key) + "\r\n")

    def wait_for_close(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            if not select.select([self.connection], [], [], left)[0]:
                continue
            try:
                if not self.connection.recv(4096):
                    return
            except ssl.SSLWantReadError:
                continue
            except OSError:
                return

    def rows(self, command):
        if command.get("KOMUT") == "VERSIYON_LISTESI":
            if ARGS.rows:
                with open(ARGS.rows, encoding="utf-8") as f:
                    return json.load(f)
            return DEFAULT_ROWS
        return {"KOMUT": command.get("KOMUT"), "KONTOR": 125}

    def user_info(self):
        query = parse_qs(urlsplit(self.path).query)
        user = query.get("username", [""])[0]
        digest = query.get("md5password", [""])[0]
        log({"path": self.path, "username": user, "md5password": digest})
        self.send_body(200, json.dumps({"username": user, "md5password": digest, "adsoyad": "Ayşe Yılmaz"},
                                       ensure_ascii=False), "application/json; charset=utf-8")

    # ---- file servers ---------------------------------------------------------------------------

    def do_HEAD(self):
        """The GET's status and headers without the body; logged with "method": "HEAD"."""
        fault = parse_qs(urlsplit(self.path).query).get("head", [None])[0]
        if fault is not None:
            log({"path": self.path, "method": "HEAD"})
            return self.misbehave(fault)
        self.head_only = True
        try:
            self.do_GET()
        finally:
            self.head_only = False

    def do_GET(self):
        if ARGS.mode == "webservice":
            if urlsplit(self.path).path == "/module/api/authapi/userinfo":
                return self.user_info()
            return self.send_body(404, "not found")
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query).items()}
        name = unquote(parts.path).lstrip("/")
        root = os.path.realpath(ARGS.root)
        path = os.path.realpath(os.path.join(root, name))
        entry = {"path": self.path, "range": self.headers.get("Range"), "if_range": self.headers.get("If-Range"),
                 "if_none_match": self.headers.get("If-None-Match"),
                 "if_modified_since": self.headers.get("If-Modified-Since"),
                 "user_agent": self.headers.get("User-Agent")}
        if self.head_only:
            entry["method"] = "HEAD"
        found = path.startswith(root + os.sep) and os.path.isfile(path)
        unchanged = found and "status" not in query and self.unchanged(path, query)
        if unchanged:
            entry["status"] = 304
        log(entry)
        if "answer" in query:
            return self.misbehave(query["answer"])
        if "redirect" in query:
            self.send_response(302)
            self.send_header("Location", self.path if query["redirect"] == "loop" else parts.path)
            self.send_header("Content-Length", "0")
            return self.end_headers()
        if "status" in query:
            return self.send_body(int(query["status"]), "status " + query["status"])
        if "stall" in query:
            time.sleep(float(query["stall"]))
        if not found:
            return self.send_body(404, "not found")
        if unchanged:
            etag, modified = self.validators(path, query)
            self.send_response(304)
            if etag:
                self.send_header("ETag", etag)
            if modified:
                self.send_header("Last-Modified", modified)
            return self.end_headers()
        self.send_file(path, query)

    def misbehave(self, how):
        """Closes unanswered, answers a line that is not HTTP, never answers, or answers a status code."""
        self.close_connection = True
        if how == "garbage":
            self.wfile.write(b"SURPRISE this is not HTTP\r\n\r\n")
        elif how == "stall":
            self.wait_for_close(ARGS.stall)
        elif how != "close":
            self.send_body(int(how), "status " + how)

    def unchanged(self, path, query):
        """A conditional request for the file it names (If-None-Match first, as HTTP/1.1 has it)."""
        if ARGS.mode != "panel" or query.get("conditions") == "ignore":
            return False
        etag, modified = self.validators(path, query)
        if_none_match = self.headers.get("If-None-Match")
        if if_none_match is not None:
            tags = [t.strip().removeprefix("W/") for t in if_none_match.split(",")]
            return etag is not None and (etag in tags or "*" in tags)
        since = self.headers.get("If-Modified-Since")
        if since is None or modified is None:
            return False
        try:
            return email.utils.parsedate_to_datetime(since) >= email.utils.parsedate_to_datetime(modified)
        except (TypeError, ValueError):
            return False

    @staticmethod
    def validators(path, query):
        info = os.stat(path)
        wanted = query.get("validators", "all")
        etag = '"%x-%x"' % (info.st_mtime_ns, info.st_size) if wanted == "all" else None
        modified = email.utils.formatdate(info.st_mtime, usegmt=True) if wanted != "none" else None
        return etag, modified

    def requested_range(self, size, validators, query):
        value = self.headers.get("Range")
        if ARGS.mode != "panel" or not value or not value.startswith("bytes="):
            return None
        if_range = self.headers.get("If-Range")
        if if_range and query.get("ifrange") != "ignore" and if_range not in validators:
            return None
        start_text, _, end_text = value[6:].partition("-")
        start = int(start_text)
        end = int(end_text) if end_text else size - 1
        return start, min(end, size - 1)

    def send_file(self, path, query):
        size = os.path.getsize(path)
        status, start, end = 200, 0, size - 1
        etag, modified = self.validators(path, query) if ARGS.mode == "panel" else (None, None)
        wanted = self.requested_range(size, [v for v in (etag, modified) if v], query)
        if wanted is not None:
            start, end = wanted
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        if ARGS.mode == "nolength":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(end - start + 1))
        if ARGS.mode == "panel":
            self.send_header("Accept-Ranges", "bytes")
            if etag:
                self.send_header("ETag", etag)
            if modified:
                self.send_header("Last-Modified", modified)
        self.end_headers()
        if self.head_only:
            return
        count = end - start + 1
        if "cut" in query:
            count = min(count, int(query["cut"]))
            self.close_connection = True
        with open(path, "rb") as f:
            rate = int(query.get("rate", ARGS.rate))
            hold = int(query.get("hold", ARGS.hold))
            if "release" in query and start == 0:
                self.send_released(f, count, hold, os.path.join(os.path.realpath(ARGS.root), query["release"]))
            elif 0 < hold < count and start == 0:
                self.send_held(f, count, hold, query.get("trickle") != "0")
            elif rate > 0:
                self.send_throttled(f, start, count, rate)
            else:
                self.wfile.flush()
                sent = 0
                while sent < count:
                    n = os.sendfile(self.connection.fileno(), f.fileno(), start + sent, count - sent)
                    if n == 0:
                        break
                    sent += n

    def send_throttled(self, f, start, count, rate):
        f.seek(start)
        chunk = max(1024, rate // 50)
        sent = 0
        began = time.monotonic()
        while sent < count:
            data = f.read(min(chunk, count - sent))
            if not data:
                break
            self.wfile.write(data)
            self.wfile.flush()
            sent += len(data)
            delay = began + sent / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def send_held(self, f, count, hold, trickle):
        self.wfile.write(f.read(hold))
        self.wfile.flush()
        sent = hold
        while not self.client_closed(0.1):
            if trickle and sent < count - 1:
                data = f.read(min(1024, count - 1 - sent))
                self.wfile.write(data)
                self.wfile.flush()
                sent += len(data)
        self.close_connection = True

    def send_released(self, f, count, hold, release):
        self.wfile.write(f.read(min(hold, count)))
        self.wfile.flush()
        while not os.path.exists(release):
            if self.client_closed(0.05):
                return
        self.wfile.write(f.read())
        self.wfile.flush()

    def client_closed(self, timeout):
        readable, _, _ = select.select([self.connection], [], [], timeout)
        if not readable:
            return False
        try:
            return not self.connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients that stop or cancel a download drop the connection on purpose.
        pass


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["webservice", "panel", "norange", "nolength"])
    parser.add_argument("--root", default=".", help="folder the file servers serve")
    parser.add_argument("--cert", help="PEM certificate of the HTTPS web service")
    parser.add_argument("--certkey", help="PEM private key of that certificate")
    parser.add_argument("--key", default=os.environ.get("PEER_AES_KEY"),
                        help="AES password of the web-service texts (default: $PEER_AES_KEY)")
    parser.add_argument("--fault", default="ok")
    parser.add_argument("--fault-file")
    parser.add_argument("--rows", help="JSON file with the version-list rows")
    parser.add_argument("--stall", type=float, default=3600.0,
                        help="seconds a stalled request is held at most before its connection closes unanswered")
    parser.add_argument("--log", help="file that gets one JSON line per request")
    parser.add_argument("--rate", type=int, default=0,
                        help="bytes per second of every file body (0: no limit); ?rate= overrides it")
    parser.add_argument("--hold", type=int, default=0,
                        help="body bytes after which a reply from the first byte is held (0: none); ?hold= overrides it")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=300.0)
    ARGS = parser.parse_args()

    server = Server(("127.0.0.1", ARGS.port), Handler)
    if ARGS.mode == "webservice":
        if not (ARGS.cert and ARGS.certkey and ARGS.key):
            parser.error("webservice needs --cert, --certkey and --key")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(ARGS.cert, ARGS.certkey)
        # The handshake runs in the request's thread, so one stalled client cannot block the others.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    announce(server.server_address[1], ARGS.port_file)
    threading.Timer(ARGS.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
