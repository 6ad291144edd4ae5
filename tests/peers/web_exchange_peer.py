#!/usr/bin/env python3
"""Loopback HTTP(S) stand-in of the web services TQzGenelCmp's web family talks to.

Writes its port to --port-file once listening on 127.0.0.1 and stops by itself after --lifetime seconds.
Every request is appended to --log (one JSON object a line: method, path, query, headers, and what the
route made of the body) so that tests see what arrived.

Routes:
  GET|POST /echo          the request as JSON: method, query, headers, body (UTF-8 text)
  GET /br                 "line1<br>line2"
  GET /status/<code>      that status
  GET /slow               nothing for --slow seconds
  POST /upload            a multipart/form-data body read with Python's email parser; answers JSON with
                          the parts (name, filename, content type, text or size and SHA-256) and the
                          parser's defects, then "<br>end"
  GET /santral/<id>       a general switchboard: {"uniqueId":"<id>-<number query value>"}
  POST /kobikom           Kobikom: the header API and the URL-encoded form; {"uniqueId":"kbk-<phone>"}
  POST /  (form DATA)     the SDK server: DATA is Base64 of a UTF-8 query; wlogin answers "1|<token>" when
  GET /getdata.html?<b64> user, password, developer code and pass match --sdk-* options, "0|hata"
                          otherwise; other commands answer their decoded fields as JSON; every answer in
                          Base64 (folded after 60 characters, as some servers do)
  GET /version/<surum>/<mode>?prg=CODE
                          the version page: "SURUM=<surum><br>DOWNLOADLINK=<link>" where mode is
                          "empty" (no link), "web" (an http link), "file" (a file: link); "none" leaves
                          SURUM out
"""
import argparse
import base64
import email.parser
import email.policy
import hashlib
import http.server
import json
import ssl
import sys
import threading
import time
from urllib.parse import parse_qs, unquote, urlsplit

from peer_common import announce

LOG_LOCK = threading.Lock()


def parse_multipart(content_type, body):
    """The parts of a multipart/form-data body as Python's email parser reads them."""
    head = ("MIME-Version: 1.0\r\nContent-Type: %s\r\n\r\n" % content_type).encode("latin-1")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    parts = []
    defects = [type(d).__name__ for d in message.defects]
    if not message.is_multipart():
        defects.append("NotMultipart")
        return parts, defects
    for part in message.iter_parts():
        defects.extend(type(d).__name__ for d in part.defects)
        disposition = part.get("Content-Disposition", "")
        params = dict(part.get_params(header="content-disposition") or [])
        payload = part.get_payload(decode=True) or b""
        entry = {
            "disposition": str(disposition).split(";")[0].strip(),
            "name": params.get("name"),
            "filename": part.get_filename(),
            "content_type": part.get_content_type() if part.get("Content-Type") else None,
        }
        if entry["filename"] is None:
            entry["value"] = payload.decode("utf-8")
        else:
            entry["size"] = len(payload)
            entry["sha256"] = hashlib.sha256(payload).hexdigest()
        parts.append(entry)
    return parts, defects


def b64_answer(text):
    encoded = base64.b64encode(text.encode("utf-8")).decode("ascii")
    return "\r\n".join(encoded[i:i + 60] for i in range(0, len(encoded), 60)).encode("ascii")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log(self, entry):
        if not self.server.log_file:
            return
        entry.update({"method": self.command, "path": self.path, "headers": dict(self.headers.items())})
        with LOG_LOCK, open(self.server.log_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def send_body(self, code, body, content_type="text/plain; charset=utf-8"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    # ---- the SDK server
    def sdk(self, query_text):
        args = self.server.args
        fields = {k: v[0] for k, v in parse_qs(query_text.lstrip("&"), keep_blank_values=True).items()}
        entry = {"route": "sdk", "query": query_text, "fields": fields}
        command = fields.get("command")
        if command == "wlogin":
            ok = (fields.get("username") == args.sdk_user and fields.get("password") == args.sdk_password
                  and fields.get("devCode") == args.sdk_dev_code and fields.get("devPass") == args.sdk_dev_pass)
            answer = "1|" + args.sdk_token if ok else "0|hata"
        elif command == "wlogout":
            answer = "OK:" + fields.get("tPwd", "")
        else:
            answer = json.dumps(fields, ensure_ascii=False)
        entry["answer"] = answer
        self.log(entry)
        self.send_body(200, b64_answer(answer))

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/echo":
            self.log({"route": "echo"})
            self.send_body(200, json.dumps({"method": "GET", "query": url.query,
                                            "headers": dict(self.headers.items())}), "application/json")
        elif url.path == "/br":
            self.send_body(200, "line1<br>line2")
        elif url.path.startswith("/status/"):
            self.send_body(int(url.path.split("/")[2]), "status page")
        elif url.path == "/slow":
            time.sleep(self.server.args.slow)
            self.send_body(200, "late")
        elif url.path.startswith("/santral/"):
            number = parse_qs(url.query).get("number", [""])[0]
            ident = unquote(url.path.split("/")[2])
            self.log({"route": "santral", "number": number})
            unique = "<unknown>" if ident == "unknown" else ident + "-" + number
            # Compact, as the switchboards answer: the caller reads it flat, without a JSON parser.
            self.send_body(200, json.dumps({"status": "ok", "uniqueId": unique}, separators=(",", ":")),
                           "application/json")
        elif url.path == "/getdata.html":
            self.sdk(base64.b64decode(unquote(url.query)).decode("utf-8"))
        elif url.path.startswith("/version/"):
            _, _, surum, mode = url.path.split("/")
            prg = parse_qs(url.query).get("prg", [""])[0]
            self.log({"route": "version", "prg": prg})
            link = {"empty": "", "web": "https://downloads.example.test/setup.exe", "file": "file:///etc/passwd",
                    "none": ""}[mode]
            lines = [] if mode == "none" else ["SURUM=" + unquote(surum)]
            lines.append("DOWNLOADLINK=" + link)
            self.send_body(200, "<br>".join(lines), "text/html; charset=utf-8")
        else:
            self.send_body(404, "not found")

    def do_POST(self):
        url = urlsplit(self.path)
        body = self.read_body()
        if url.path == "/echo":
            self.log({"route": "echo", "body": body.decode("utf-8")})
            self.send_body(200, json.dumps({"method": "POST", "query": url.query, "body": body.decode("utf-8"),
                                            "headers": dict(self.headers.items())}), "application/json")
        elif url.path == "/upload":
            parts, defects = parse_multipart(self.headers.get("Content-Type", ""), body)
            self.log({"route": "upload", "parts": parts, "defects": defects})
            self.send_body(200, json.dumps({"parts": parts, "defects": defects}, ensure_ascii=False) + "<br>end")
        elif url.path == "/kobikom":
            form = {k: v[0] for k, v in parse_qs(body.decode("ascii"), keep_blank_values=True).items()}
            self.log({"route": "kobikom", "form": form, "api": self.headers.get("API")})
            self.send_body(200, json.dumps({"uniqueId": "kbk-" + form.get("phone", "")}, separators=(",", ":")),
                           "application/json")
        elif url.path == "/":
            form = parse_qs(body.decode("ascii"), keep_blank_values=True)
            data = form.get("DATA", [""])[0]
            if list(form) != ["DATA"]:
                self.log({"route": "sdk", "error": "the form holds other fields than DATA", "form": list(form)})
                self.send_body(400, "bad form")
                return
            self.sdk(base64.b64decode(data, validate=True).decode("utf-8"))
        else:
            self.send_body(404, "not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port-file")
    parser.add_argument("--log")
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--slow", type=float, default=5)
    parser.add_argument("--sdk-user", default="ADMIN")
    parser.add_argument("--sdk-password", default="")
    parser.add_argument("--sdk-dev-code", default="KT73958")
    parser.add_argument("--sdk-dev-pass", default="")
    parser.add_argument("--sdk-token", default="T0KEN")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.args = args
    server.log_file = args.log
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
