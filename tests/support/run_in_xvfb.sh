#!/usr/bin/env bash
# Runs a test program on a throw-away virtual X display (Xvfb), under a window manager when one is named,
# so that window activation and focus come from a real X server:
#   run_in_xvfb.sh [--wm PROGRAM] PROGRAM [ARGUMENTS...]
# Each start is awaited by its own sign, never for a fixed time: Xvfb names its display once it accepts
# clients, a window manager sets the supporting-window property on the root window once it manages the
# screen. The limits only bound a start that fails (a loaded machine may take many seconds).
set -eu
wm=""
if [ "${1:-}" = "--wm" ]; then
    wm=$2
    shift 2
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
if [ -n "$wm" ]; then
    command -v "$wm" >/dev/null || { echo "$wm is not installed (Debian package $wm)" >&2; exit 1; }
    command -v xprop >/dev/null || { echo "xprop is not installed (Debian package x11-utils)" >&2; exit 1; }
fi
limit=120

work=$(mktemp -d)
xvfb=""
manager=""
spy=""
cleanup() {
    [ -n "$spy" ] && kill "$spy" 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number into the pipe once it accepts clients; should it end
# first, the pipe closes and the read ends empty.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display=""
read -r -t "$limit" display <"$work/display" || true
if [ -z "$display" ]; then
    echo "Xvfb did not start within $limit s:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$display"
QT_QPA_PLATFORM=xcb
export DISPLAY QT_QPA_PLATFORM

# The root window's _NET_SUPPORTING_WM_CHECK names a window of the manager once it manages the screen.
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
if [ -n "$wm" ]; then
    # xprop reports every change of the root window's properties (the check property has no atom before the
    # manager makes it) from before the manager starts, so no change is missed.
    mkfifo "$work/wm-check"
    xprop -root -spy >"$work/wm-check" 2>/dev/null &
    spy=$!
    exec 4<"$work/wm-check"
    "$wm" >"$work/wm.log" 2>&1 &
    manager=$!
    start=$SECONDS
    until wm_ready; do
        if ! kill -0 "$manager" 2>/dev/null || [ $((SECONDS - start)) -ge "$limit" ]; then
            echo "$wm did not take over the screen within $limit s:" >&2
            cat "$work/wm.log" >&2
            exit 1
        fi
        # Wakes at the property's next change; the timeout only covers a change xprop reported late,
        # and a pause stands in for the pipe should xprop have ended.
        status=0
        read -r -t 1 _ <&4 || status=$?
        [ "$status" -gt 0 ] && [ "$status" -le 128 ] && sleep 0.2
    done
    exec 4<&-
    kill "$spy" 2>/dev/null || true
    spy=""
fi

"$@"
