#!/usr/bin/python3
"""Loopback SMTP server (aiosmtpd) for the mail tests.

Modes: starttls (STARTTLS offered and required before AUTH and MAIL), tls (TLS from the first byte, as on
port 465), plain (no TLS, no AUTH). With --user and --password a login is required in the TLS modes.
Each message received is written to --out as <n>.eml with <n>.json beside it: the envelope, whether the
session was encrypted, the login, the decoded headers and the MIME tree as Python's email parser reads it
(content type and parameters, disposition, filename, text of text parts, size and SHA-256 of others) and the
parser's defects. Writes its port to --port-file; ends after --lifetime seconds.
"""
import argparse
import asyncio
import email.parser
import email.policy
import hashlib
import json
import os
import ssl

import logging

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from peer_common import announce


def tree(part, depth=0):
    node = {
        "depth": depth,
        "content_type": part.get_content_type(),
        "params": {k: v for k, v in part.get_params()[1:]} if part.get_params() else {},
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "defects": [type(d).__name__ for d in part.defects],
    }
    nodes = [node]
    if part.is_multipart():
        for child in part.iter_parts():
            nodes.extend(tree(child, depth + 1))
    else:
        payload = part.get_payload(decode=True) or b""
        if part.get_content_maintype() == "text":
            node["text"] = part.get_content()
        else:
            node["size"] = len(payload)
            node["sha256"] = hashlib.sha256(payload).hexdigest()
    return nodes


class Handler:
    def __init__(self, out, implicit_tls):
        self.out = out
        self.implicit_tls = implicit_tls
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(envelope.original_content)
        from_header = message["From"]
        to_header = message["To"]
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": self.implicit_tls or session.ssl is not None,
            "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None,
            "subject": str(message["Subject"]),
            "from": [{"name": a.display_name, "address": a.addr_spec} for a in from_header.addresses],
            "to": [{"name": a.display_name, "address": a.addr_spec} for a in to_header.addresses],
            "reply_to": str(message["Reply-To"]),
            "date": str(message["Date"]),
            "header_defects": [type(d).__name__ for h in (from_header, to_header, message["Subject"])
                               for d in getattr(h, "defects", [])],
            "raw_headers_ascii": all(b < 128 for b in envelope.original_content.split(b"\r\n\r\n", 1)[0]),
            "tree": tree(message),
        }
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["starttls", "tls", "plain"], default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--out", required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    # Refused handshakes (an untrusted certificate) are what some tests want: not worth a traceback.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    context = None
    if args.mode != "plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user and \
            auth_data.password.decode() == args.password
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    handler = Handler(args.out, args.mode == "tls")

    def factory():
        kwargs = {"hostname": "peer.test"}
        if args.mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        if args.user and args.mode != "plain":
            # On implicit TLS the whole connection is encrypted, which aiosmtpd does not see as STARTTLS.
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=args.mode == "starttls")
        return SMTP(handler, **kwargs)

    async def run():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, host="127.0.0.1", port=0,
                                          ssl=context if args.mode == "tls" else None)
        announce(server.sockets[0].getsockname()[1], args.port_file)
        await asyncio.sleep(args.lifetime)
        server.close()

    asyncio.run(run())


if __name__ == "__main__":
    main()
