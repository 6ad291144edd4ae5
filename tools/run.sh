#!/usr/bin/env bash
# Builds the installer and starts it for real against local stand-ins of the suite's servers, in a
# throw-away Wine prefix with demo packages whose setups are stand-in programs that install real
# program files. Without a display it runs under a virtual X server (and says so). The stand-ins end
# with the program or with Ctrl+C. Arguments go to trelk9.
#   BRIVAN_DEMO_MODE=client (default)  a client installation: versions from the control-panel server
#   BRIVAN_DEMO_MODE=web               a server installation: versions from the customer web service
#                                      (HTTPS with a certificate made here and trusted through QZ_CA_FILE)
#   BRIVAN_DEMO_DIR=<folder>           keep the demo there instead of a new temporary folder; run again
#                                      in the same folder, it keeps the installed applications, the
#                                      settings in settings.ini and partial downloads
#   BRIVAN_DEMO_RATE=<bytes per second> how fast the stand-in sends packages (default 2 MB/s)
#   BRIVAN_DEMO_PACKAGE_MB=<MiB>       size of each demo package (default 16)
#   CMAKE_BUILD_PARALLEL_LEVEL=<jobs>  build jobs (default: all processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${BRIVAN_DEMO_MODE:-client}"
source "$root/tools/demo/demo_lib.sh"
# Settings are checked before anything is built or started.
package_mb="${BRIVAN_DEMO_PACKAGE_MB:-16}"
rate="${BRIVAN_DEMO_RATE:-2000000}"
demo_need_count BRIVAN_DEMO_PACKAGE_MB "$package_mb" "a size in MiB"
demo_need_count BRIVAN_DEMO_RATE "$rate" "bytes per second, 0 for no limit"
case "$mode" in client | web) ;; *) echo "BRIVAN_DEMO_MODE must be client or web, not '$mode'" >&2; exit 2 ;; esac
demo_build trelk9 make_demo_packages

if [ -n "${BRIVAN_DEMO_DIR:-}" ]; then
    # Its full path: the setups run from another folder.
    mkdir -p "$BRIVAN_DEMO_DIR"
    demo="$(cd "$BRIVAN_DEMO_DIR" && pwd)"
    [ -d "$demo/prefix" ] && echo "Reusing $demo: the installed applications, settings.ini and partial downloads are kept."
else
    demo="$(mktemp -d /tmp/brivan-demo.XXXXXX)"
fi
# Packages of a real setup's size, sent at a modest rate: progress, cancel and resume can be watched.
"$root/build/tools/make_demo_packages" "$demo" "$package_mb" >/dev/null
program="$demo/prefix/drive_c/Korventa/Brivan9/Installer"
install -m755 "$root/build/installer/trelk9" "$program/trelk9"

new_key() { /usr/bin/python3 -c 'import uuid; print(str(uuid.uuid4()).upper())'; }
settings="$program/settings.ini"
# Only what the demo must set is written: settings the user changed in a reused folder stay.
set_ini() { /usr/bin/python3 "$root/tools/demo/set_ini.py" "$@"; }

demo_start_peer panel panel --root "$demo/server" --rate "$rate" --log "$demo/panel.log"
panel_port=$demo_peer_port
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
    set_ini "$settings" CipherKeys "Key0?={$(new_key)}" "Key1?=$(new_key)" "Key2?=$(new_key)"
    # The key goes through the environment, not a command line every user can list.
    PEER_AES_KEY="$(set_ini --get "$settings" CipherKeys Key1)"
    export PEER_AES_KEY
    demo_start_peer service webservice --cert "$demo/cert.pem" \
        --certkey "$demo/cert-key.pem" --rows "$demo/rows.json" --fault-file "$demo/fault.txt" \
        --log "$demo/service.log"
    unset PEER_AES_KEY
    service_port=$demo_peer_port
    export QZ_CA_FILE="$demo/cert.pem"
    set_ini "$settings" QzStored INSTALLTYPE=1 SURUCU=C
    set_ini "$settings" BrivanApi "LiveHost=https://127.0.0.1:$service_port" \
        "TestHost=https://127.0.0.1:$service_port" "AuthHost=https://127.0.0.1:$service_port"
    echo "Customer web service: https://127.0.0.1:$service_port (faults: write ok, fail, otherid, html, status500, garbage or stall into $demo/fault.txt)"
else
    # A client installation that knows its control-panel server (its port changes every run).
    set_ini "$settings" QzStored INSTALLTYPE=2 SURUCU=C KPIP=127.0.0.1 "KPGUNCELLEMEPORT=$panel_port"
fi

export WINEPREFIX="$demo/prefix"
echo "Control-panel server: http://127.0.0.1:$panel_port"
echo "Demo folder: $demo (setups log to $WINEPREFIX/setup-log.txt)"
echo "Packages: $package_mb MiB each, sent at $rate bytes per second"
demo_run_program "$program/trelk9" "$@"
