#!/usr/bin/env bash
# Starts the stand-ins of the suite's servers on 127.0.0.1 for a manual demo of the installer:
# the control-panel server (plain HTTP, setupfiles.json and the setup files it lists, with Range
# support) and the customer web service (HTTPS with a self-signed certificate made here).
# Writes a settings.ini with fresh demo keys and the service address into the demo folder; copy its
# sections into the settings.ini next to the program. Ctrl+C (or the lifetime) ends the servers.
# Usage: tools/demo-servers.sh [demo folder, default /tmp/brivan-demo] [lifetime seconds, default 3600]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
peer="$here/tests/peers/peer_server.py"
demo="${1:-/tmp/brivan-demo}"
lifetime="${2:-3600}"
files="$demo/panel"
mkdir -p "$files"

new_key() { /usr/bin/python3 -c 'import uuid; print(str(uuid.uuid4()).upper())'; }

# Setup packages: stand-in bytes, large enough to watch the progress and to stop and resume.
for name in qvx9setup pnx9setup; do
    [ -f "$files/$name.exe" ] || head -c $((32 * 1024 * 1024)) /dev/urandom > "$files/$name.exe"
done
printf '{"qvx9setup":"26.02.03","pnx9setup":"26.02.04"}\n' > "$files/setupfiles.json"

openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$demo/cert-key.pem" -out "$demo/cert.pem" 2>/dev/null

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

# Starts a peer in the background and waits for its first output line, the port.
start_peer() {
    local out="$1"; shift
    /usr/bin/python3 "$peer" "$@" --lifetime "$lifetime" > "$out" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$out" ] && return; sleep 0.1; done
    echo "a stand-in did not start: $*" >&2
    exit 1
}

start_peer "$demo/panel.port" panel --root "$files" --log "$demo/panel.log"
panel_port=$(head -1 "$demo/panel.port")

cat > "$demo/rows.json" <<JSON
[{"PROG_KODU": "QVX", "VERSIYON": "26.02.03", "DOWNLOAD_URL": "http://127.0.0.1:$panel_port/qvx9setup.exe"},
 {"PROG_KODU": "PNX", "VERSIYON": "26.02.04", "DOWNLOAD_URL": "http://127.0.0.1:$panel_port/pnx9setup.exe"}]
JSON

# The key goes through the environment, not the command line that every user can list.
key1=$(new_key)
PEER_AES_KEY="$key1" start_peer "$demo/service.port" webservice --cert "$demo/cert.pem" \
    --certkey "$demo/cert-key.pem" --rows "$demo/rows.json" --fault-file "$demo/fault.txt" --log "$demo/service.log"
service_port=$(head -1 "$demo/service.port")

umask 077
cat > "$demo/settings.ini" <<INI
[CipherKeys]
Key0={$(new_key)}
Key1=$key1
Key2=$(new_key)

[BrivanApi]
LiveHost=https://127.0.0.1:$service_port
TestHost=https://127.0.0.1:$service_port
AuthHost=https://127.0.0.1:$service_port
INI

cat <<TEXT
Control-panel server: http://127.0.0.1:$panel_port   (address for a client installation)
Customer web service: https://127.0.0.1:$service_port
Trusted certificate (the HTTP CA-file setting): $demo/cert.pem
Settings with the demo keys: $demo/settings.ini
Faults: write one of ok fail otherid html status500 garbage notobject stall into $demo/fault.txt
Request logs: $demo/panel.log, $demo/service.log
Press Ctrl+C to stop.
TEXT
wait
