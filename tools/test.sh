#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to ctest (for example -L workbook).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh"
cd "$root/build"
ctest -j"$(nproc)" --output-on-failure "$@"
