#!/usr/bin/env bash
# Builds and starts the installer. Without a display it runs under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh" --target trelk9
exe="$root/build/installer/trelk9"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$exe" "$@"
fi
exec "$exe" "$@"
