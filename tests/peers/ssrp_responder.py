#!/usr/bin/env python3
"""Loopback stand-in of the SQL Server Browser (SSRP) for the discovery tests.

Answers every datagram with each --reply in turn, each as one SVR_RESP datagram (0x05, the payload's
length as two little-endian bytes, the payload in ASCII). Records the bytes of every request, in hex, one
line each, in --record. Listens on 127.0.0.1 only, writes its port to --port-file (and prints it) and stops
after --lifetime seconds. It never broadcasts.
"""
import argparse
import socket
import struct
import time

from peer_common import announce


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reply", action="append", default=[])
    parser.add_argument("--record")
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.5)
    announce(sock.getsockname()[1], args.port_file)
    end = time.time() + args.lifetime
    while time.time() < end:
        try:
            request, peer = sock.recvfrom(512)
        except socket.timeout:
            continue
        if args.record:
            with open(args.record, "a") as f:
                f.write(request.hex() + "\n")
        for reply in args.reply:
            payload = reply.encode("ascii")
            sock.sendto(b"\x05" + struct.pack("<H", len(payload)) + payload, peer)


if __name__ == "__main__":
    main()
