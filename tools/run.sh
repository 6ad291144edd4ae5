#!/usr/bin/env bash
# Builds the installer and starts it for real against local stand-ins of the suite's servers, in a
# throw-away Wine prefix with demo packages whose setups are stand-in programs that install real
# program files. Without a display it runs under a virtual X server. Arguments go to trelk9.
#   BRIVAN_DEMO_MODE=client (default)  a client installation: versions from the control-panel server
#   BRIVAN_DEMO_MODE=web               a server installation: versions from the customer web service
#                                      (HTTPS with a certificate made here and trusted through QZ_CA_FILE)
#   BRIVAN_DEMO_DIR=<folder>           keep the demo there instead of a new temporary folder
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${BRIVAN_DEMO_MODE:-client}"
"$root/tools/build.sh" --target trelk9 make_demo_packages

demo="${BRIVAN_DEMO_DIR:-$(mktemp -d /tmp/brivan-demo.XXXXXX)}"
"$root/build/tools/make_demo_packages" "$demo" >/dev/null
program="$demo/prefix/drive_c/Korventa/Brivan9/Installer"
install -m755 "$root/build/installer/trelk9" "$program/trelk9"

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
# Starts a stand-in in the background and prints its port once it listens.
start_peer() {
    local portfile="$demo/$1.port"
    shift
    rm -f "$portfile"
    /usr/bin/python3 "$root/tests/peers/peer_server.py" "$@" --port-file "$portfile" --lifetime 86400 \
        >/dev/null 2>>"$demo/servers.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$portfile" ] && { cat "$portfile"; return; }; sleep 0.1; done
    echo "a stand-in server did not start: $*" >&2
    exit 1
}
new_key() { /usr/bin/python3 -c 'import uuid; print(str(uuid.uuid4()).upper())'; }

panel_port=$(start_peer panel panel --root "$demo/server" --log "$demo/panel.log")
settings="$program/settings.ini"
if [ "$mode" = web ]; then
    # The web service offers the same packages, served by the control-panel stand-in.
    /usr/bin/python3 - "$demo/server/setupfiles.json" "$panel_port" >"$demo/rows.json" <<'PY'
import json, sys
files = json.load(open(sys.argv[1]))
print(json.dumps([{"PROG_KODU": key[:3].upper(), "VERSIYON": version,
                   "DOWNLOAD_URL": "http://127.0.0.1:%s/%s.exe" % (sys.argv[2], key)}
                  for key, version in files.items()]))
PY
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$demo/cert-key.pem" -out "$demo/cert.pem" 2>/dev/null
    key1=$(new_key)
    # The key goes through the environment, not a command line every user can list.
    service_port=$(PEER_AES_KEY="$key1" start_peer service webservice --cert "$demo/cert.pem" \
        --certkey "$demo/cert-key.pem" --rows "$demo/rows.json" --fault-file "$demo/fault.txt" \
        --log "$demo/service.log")
    export QZ_CA_FILE="$demo/cert.pem"
    (umask 077
     printf '[QzStored]\r\nINSTALLTYPE=1\r\nSURUCU=C\r\n\r\n[CipherKeys]\r\nKey0={%s}\r\nKey1=%s\r\nKey2=%s\r\n\r\n' \
         "$(new_key)" "$key1" "$(new_key)" >"$settings"
     printf '[BrivanApi]\r\nLiveHost=https://127.0.0.1:%s\r\nTestHost=https://127.0.0.1:%s\r\nAuthHost=https://127.0.0.1:%s\r\n' \
         "$service_port" "$service_port" "$service_port" >>"$settings")
    echo "Customer web service: https://127.0.0.1:$service_port (faults: write ok, fail, otherid, html, status500, garbage or stall into $demo/fault.txt)"
else
    # A client installation that knows its control-panel server (its port changes every run).
    printf '[QzStored]\r\nINSTALLTYPE=2\r\nSURUCU=C\r\nKPIP=127.0.0.1\r\nKPGUNCELLEMEPORT=%s\r\n' "$panel_port" >"$settings"
fi

export WINEPREFIX="$demo/prefix"
echo "Control-panel server: http://127.0.0.1:$panel_port"
echo "Demo folder: $demo (setups log to $WINEPREFIX/setup-log.txt)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a "$program/trelk9" "$@"
else
    "$program/trelk9" "$@"
fi
