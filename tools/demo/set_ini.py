#!/usr/bin/env python3
"""Sets keys of one section of an ini file the installer reads, keeping everything else as it is.

    set_ini.py FILE SECTION KEY=VALUE...   sets the keys
    set_ini.py FILE SECTION KEY?=VALUE...  sets the keys that are missing or empty, keeps the others
    set_ini.py --get FILE SECTION KEY      prints the key's value (nothing when it is missing)

Sections and keys are matched whatever their case, as the installer matches them; a missing section or
key is added. The file is written with CRLF line ends, and readable by its owner only (it holds keys).
"""
import os
import sys


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8-sig", newline="") as f:
        return f.read().splitlines()


def section_range(lines, section):
    start = next((i for i, line in enumerate(lines)
                  if line.strip().lower() == "[%s]" % section.lower()), None)
    if start is None:
        return None, None
    end = next((i for i in range(start + 1, len(lines)) if lines[i].strip().startswith("[")), len(lines))
    return start, end


def get(path, section, key):
    lines = read_lines(path)
    start, end = section_range(lines, section)
    for i in range(start + 1, end) if start is not None else ():
        name, _, value = lines[i].partition("=")
        if _ and name.strip().lower() == key.lower():
            print(value.strip())
            return


def main():
    if sys.argv[1] == "--get":
        return get(*sys.argv[2:5])
    path, section, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
    wanted = dict(pair.split("=", 1) for pair in pairs)
    keep = {key[:-1].lower() for key in wanted if key.endswith("?")}
    wanted = {key.rstrip("?"): value for key, value in wanted.items()}
    lines = read_lines(path)
    start, end = section_range(lines, section)
    if start is None:
        if lines and lines[-1].strip():
            lines.append("")
        lines.append("[%s]" % section)
        start, end = len(lines) - 1, len(lines)
    left = {key.lower(): key for key in wanted}
    for i in range(start + 1, end):
        key = lines[i].split("=", 1)[0].strip()
        if "=" in lines[i] and key.lower() in left:
            name = left.pop(key.lower())
            if key.lower() not in keep or not lines[i].split("=", 1)[1].strip():
                lines[i] = "%s=%s" % (key, wanted[name])
    # New keys go after the section's last line that is not blank.
    at = end
    while at > start + 1 and not lines[at - 1].strip():
        at -= 1
    lines[at:at] = ["%s=%s" % (key, wanted[key]) for key in left.values()]
    old = os.umask(0o077)
    try:
        with open(path + ".new", "w", encoding="utf-8", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
    finally:
        os.umask(old)
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
