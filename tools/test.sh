#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to ctest (for example -L workbook).
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of build and test jobs (otherwise all processors build, and one
# test more than processors runs: many tests spend part of their time waiting on a peer or a window).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh"
cd "$root/build"
ctest -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(($(nproc) + 1))}" --output-on-failure "$@"
