#!/usr/bin/env bash
# Builds the installer and starts it for real against a local stand-in of the control-panel server:
# a throw-away Wine prefix with the suite folder, a client installation, demo packages whose setups are
# stand-in programs that install real program files. Without a display it runs under a virtual X server.
# BRIVAN_DEMO_DIR keeps the demo in a folder of your choice; arguments go to trelk9.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh" --target trelk9 make_demo_packages

demo="${BRIVAN_DEMO_DIR:-$(mktemp -d /tmp/brivan-demo.XXXXXX)}"
"$root/build/tools/make_demo_packages" "$demo" >/dev/null
program="$demo/prefix/drive_c/Korventa/Brivan9/Installer"
install -m755 "$root/build/installer/trelk9" "$program/trelk9"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/tests/peers/peer_server.py" panel --root "$demo/server" --port "$port" --lifetime 86400 \
    >"$demo/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT

# A client installation that knows its control-panel server (the server's port changes every run).
printf '[QzStored]\r\nINSTALLTYPE=2\r\nSURUCU=C\r\nKPIP=127.0.0.1\r\nKPGUNCELLEMEPORT=%s\r\n' "$port" \
    >"$program/settings.ini"

export WINEPREFIX="$demo/prefix"
echo "Demo folder: $demo (setups log to $WINEPREFIX/setup-log.txt)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$program/trelk9" "$@"
else
    "$program/trelk9" "$@"
fi
