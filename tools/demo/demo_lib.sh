# Sourced by tools/run.sh: the demo's stand-in servers and the program, all stopped when the script ends.
# The process ids live in this shell (never in a command substitution's subshell), so the exit trap
# reaches every one of them.

demo_pids=()
demo_peer_port=""

demo_stop() {
    local p
    for p in "${demo_pids[@]}"; do
        # Each was started as the leader of its own process group: the group goes with it (the
        # virtual X server and the program under xvfb-run too).
        kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null || true
    done
    demo_pids=()
}
trap demo_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# demo_build TARGET...: builds the targets into $root/build. A configured build with every package there
# is built at once: no package check and no new configure, which rewrote build.ninja each time (ninja
# runs CMake again by itself when a CMakeLists.txt changed). Otherwise, or with QZ_CMAKE_ARGS set,
# tools/build.sh installs what is missing, configures and builds.
demo_build() {
    if [ -f "$root/build/build.ninja" ] && [ -z "${QZ_CMAKE_ARGS:-}" ] &&
        "$root/tools/install-deps.sh" --check 2>/dev/null; then
        cmake --build "$root/build" -j"$(nproc)" --target "$@"
    else
        "$root/tools/build.sh" --target "$@"
    fi
}

# demo_start_peer NAME ARGS...: starts tests/peers/peer_server.py with ARGS in the background and sets
# demo_peer_port once it listens. Its stderr goes to $demo/servers.log.
demo_start_peer() {
    local portfile="$demo/$1.port"
    shift
    rm -f "$portfile"
    setsid /usr/bin/python3 "$root/tests/peers/peer_server.py" "$@" --port-file "$portfile" \
        --lifetime 86400 >/dev/null 2>>"$demo/servers.log" &
    demo_pids+=($!)
    local _
    for _ in $(seq 100); do
        if [ -s "$portfile" ]; then
            demo_peer_port=$(cat "$portfile")
            return 0
        fi
        sleep 0.1
    done
    echo "a stand-in server did not start: $*" >&2
    exit 1
}

# demo_run_program PROGRAM ARGS...: runs the program until it ends and returns its exit code. Without a
# display it runs under a virtual X server, and says so.
demo_run_program() {
    local launcher=()
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        launcher=(xvfb-run -a -s "-screen 0 1280x1024x24")
        echo "No display here: the program runs on a virtual X display (xvfb-run) and shows no window."
        echo "Stop it and the stand-in servers with Ctrl+C, or from another shell: kill $$"
    fi
    setsid "${launcher[@]}" "$@" &
    local program=$!
    demo_pids+=("$program")
    local status=0
    wait "$program" || status=$?
    return "$status"
}
