#!/usr/bin/env python3
"""Stand-in for a suite setup program (template).

The demo and test generators fill in the three values below. Run with Inno-Setup-style switches, it
appends its command line to $BRIVAN_SETUP_LOG (or setup-log.txt in the Wine prefix), then installs its
program file under the folder of /DIR=, mapped from the Windows path to the Wine prefix the way the
installer maps it (dosdevices/<letter>: or drive_<letter>).
"""

import base64
import json
import os
import sys
import time

PAYLOAD = "@PAYLOAD@"  # base64 of the program file to install
TARGET = "@TARGET@"    # its path under the suite folder, "/"-separated
NAME = "@NAME@"


def prefix():
    return os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")


def local_path(windows_path):
    if len(windows_path) >= 2 and windows_path[1] == ":":
        letter = windows_path[0].lower()
        drive = os.path.join(prefix(), "dosdevices", letter + ":")
        if not os.path.isdir(drive):
            drive = os.path.join(prefix(), "drive_" + letter)
        rest = windows_path[2:].replace("\\", "/").strip("/")
        return os.path.join(drive, rest) if rest else drive
    return windows_path.replace("\\", "/")


def main():
    args = sys.argv[1:]
    log = os.environ.get("BRIVAN_SETUP_LOG") or os.path.join(prefix(), "setup-log.txt")
    with open(log, "a", encoding="utf-8") as f:
        f.write(json.dumps({"setup": NAME, "args": args}) + "\n")
    folder = next((a[len("/DIR="):] for a in args if a.upper().startswith("/DIR=")), None)
    if folder is None:
        print("no /DIR= given", file=sys.stderr)
        return 2
    target = os.path.join(local_path(folder), TARGET)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if "/SILENT" not in [a.upper() for a in args]:
        time.sleep(1)  # a visible moment of "work" when not silent
    with open(target, "wb") as f:
        f.write(base64.b64decode(PAYLOAD))
    return 0


if __name__ == "__main__":
    sys.exit(main())
