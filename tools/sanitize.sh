#!/usr/bin/env bash
# Builds the tree with a sanitizer into build-<kind>/ and runs tests there.
#   tools/sanitize.sh address [ctest arguments]   AddressSanitizer with UndefinedBehaviorSanitizer
#   tools/sanitize.sh thread [ctest arguments]    ThreadSanitizer
# QZ_SANITIZE_TARGETS limits the build to the named targets (the tests that will run).
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build and test jobs (all processors otherwise).
# QZ_CMAKE_ARGS adds configure options, as for tools/build.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:?usage: tools/sanitize.sh address|thread [ctest arguments]}"
shift
"$root/tools/install-deps.sh"
build="$root/build-$kind"
read -ra options <<< "${QZ_CMAKE_ARGS:-}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_SANITIZE="$kind" \
    -DQZ_BUILD_BENCH=OFF "${options[@]}" >/dev/null
targets=()
for t in ${QZ_SANITIZE_TARGETS:-}; do targets+=(--target "$t"); done
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build "$build" -j"$jobs" "${targets[@]}"

# intercept_tls_get_addr=0: the leak check crashed at exit walking other libraries' thread-local storage.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Test peers are started from threaded test programs; their children run on after the fork.
export TSAN_OPTIONS="suppressions=$root/tools/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
cd "$build"
# The fuzzers build their own sanitizer runs.
ctest -j"$jobs" --output-on-failure -LE 'fuzz' "$@"
