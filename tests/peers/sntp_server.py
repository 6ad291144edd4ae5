#!/usr/bin/env python3
"""Loopback SNTP server for the time-server tests.

Answers every request with the given Unix time (seconds) as its transmit time stamp, or stays
silent with --silent. Writes its port to --port-file (and prints it) once listening on 127.0.0.1; stops after --lifetime seconds.
"""
import argparse
import socket
import struct
import time

from peer_common import announce

NTP_TO_UNIX = 2208988800


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--time", type=float, default=0)
    parser.add_argument("--silent", action="store_true")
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
        if args.silent or len(request) < 48:
            continue
        seconds = int(args.time) + NTP_TO_UNIX
        fraction = int((args.time % 1) * 2**32)
        reply = bytearray(48)
        reply[0] = 0x1C  # version 3, server mode
        reply[1] = 1
        struct.pack_into("!II", reply, 40, seconds, fraction)
        sock.sendto(bytes(reply), peer)


if __name__ == "__main__":
    main()
