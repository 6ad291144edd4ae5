#!/bin/sh
# Runs a test program on a throw-away virtual X display (Xvfb), under a window manager when one is named,
# so that window activation and focus come from a real X server:
#   run_in_xvfb.sh [--wm PROGRAM] PROGRAM [ARGUMENTS...]
set -eu
wm=""
if [ "${1:-}" = "--wm" ]; then
    wm=$2
    shift 2
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
if [ -n "$wm" ]; then
    command -v "$wm" >/dev/null || { echo "$wm is not installed (Debian package $wm)" >&2; exit 1; }
fi

work=$(mktemp -d)
xvfb=""
manager=""
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
QT_QPA_PLATFORM=xcb
export DISPLAY QT_QPA_PLATFORM

if [ -n "$wm" ]; then
    "$wm" >"$work/wm.log" 2>&1 &
    manager=$!
    # Give it the moment it needs to take over the screen.
    sleep 1
    kill -0 "$manager" 2>/dev/null || { echo "$wm did not start:" >&2; cat "$work/wm.log" >&2; exit 1; }
fi

"$@"
