#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Does nothing when all are present.
#   tools/install-deps.sh --check   installs nothing: exits 1 and names the missing packages when any are
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev libgl-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libjpeg-dev libsqlite3-dev libzip-dev libicu-dev
    nlohmann-json3-dev libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
    firebird-dev unixodbc-dev tdsodbc libzint-dev libqrencode-dev libxcb1-dev
    # tests and the demo
    python3 python3-cryptography python3-pefile python3-olefile python3-xlrd python3-xlwt libfreexl-dev libreoffice-calc-nogui libgsf-bin clang libclang-rt-14-dev openssl curl zip unzip xvfb xauth fonts-dejavu-core
    firebird3.0-server firebird3.0-utils sqlite3 libqt6sql6-ibase python3-sqlglot python3-spyne python3-zeep python3-lxml gsoap libgsoap-dev
    python3-aiosmtpd libxml2-utils poppler-utils qt6-translations-l10n nginx-light openbox xdotool x11-utils
    # the script engine's comparison with Free Pascal (label script-fpc)
    fp-compiler
)

# One query for all of them (one each took seconds); a package dpkg does not know is left out.
declare -A installed=()
while IFS=$'\t' read -r name status; do
    [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "${1:-}" = --check ]; then
    echo "Missing packages: ${missing[*]}" >&2
    exit 1
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
