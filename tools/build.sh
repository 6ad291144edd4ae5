#!/usr/bin/env bash
# Configures and builds everything into build/ with Ninja and all cores (CMAKE_BUILD_PARALLEL_LEVEL sets
# the number of jobs). QZ_CMAKE_ARGS adds configure options (CI: -DQZ_DEBUG_INFO=lines
# -DQZ_WORKBOOK_LTO=OFF).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
read -ra options <<< "${QZ_CMAKE_ARGS:-}"
if [ ! -f "$root/build/build.ninja" ]; then
    echo "Configuring build/ (the first time takes a minute or two)..."
fi
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$root/build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
