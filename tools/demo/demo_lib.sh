# Sourced by tools/run.sh: the demo's stand-in servers and the program, all stopped when the script ends.
# The process ids live in this shell (never in a command substitution's subshell), so the exit trap
# reaches every one of them. A script killed with SIGKILL runs no trap: then the system ends them, for
# each is started with a parent-death signal (demo_bound).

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

# demo_bound COMMAND...: starts COMMAND in the background ($! is its pid) in a session of its own, under a
# small shell that leads its process group (which demo_stop ends) and is a child of this shell. When this
# shell ends, however it ends, the system sends that leader SIGTERM (a parent-death signal, armed by
# setpriv before anything starts), and it ends its whole group: the command and what it started (the
# virtual X server of xvfb-run, which would outlive xvfb-run itself). A shell already gone before the
# signal was armed is noticed (the leader's parent is no longer this shell) and nothing is started.
demo_bound() {
    local parent=$BASHPID
    setsid setpriv --pdeathsig TERM -- /bin/sh -c \
        '[ "$PPID" = "$0" ] || exit 1; trap "trap - TERM; kill -TERM 0" TERM; "$@" & wait $!' \
        "$parent" "$@" &
}

# demo_need_count NAME VALUE WHAT: stops the script, naming the setting, unless VALUE is a whole number.
demo_need_count() {
    case "$2" in
    '' | *[!0-9]*)
        echo "$1 must be a whole number ($3), not '$2'" >&2
        exit 2
        ;;
    esac
}

# demo_build TARGET...: builds the targets into $root/build. A configured build with every package there
# is built at once: no package check and no new configure, which rewrote build.ninja each time (ninja
# runs CMake again by itself when a CMakeLists.txt changed). Otherwise, or with QZ_CMAKE_ARGS set,
# tools/build.sh installs what is missing, configures and builds.
demo_build() {
    if [ -f "$root/build/build.ninja" ] && [ -z "${QZ_CMAKE_ARGS:-}" ] &&
        "$root/tools/install-deps.sh" --check 2>/dev/null; then
        cmake --build "$root/build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$@"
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
    demo_bound /usr/bin/python3 "$root/tests/peers/peer_server.py" "$@" --port-file "$portfile" \
        --lifetime 86400 >/dev/null 2>>"$demo/servers.log"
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
        # Its X authority file in the demo folder: xvfb-run makes no folder of its own under /tmp, which
        # it would leave there when it is ended by a signal.
        launcher=(xvfb-run -a -f "$demo/Xauthority" -s "-screen 0 1280x1024x24")
        echo "No display here: the program runs on a virtual X display (xvfb-run) and shows no window."
        echo "Stop it and the stand-in servers with Ctrl+C, or from another shell: kill $$"
    fi
    demo_bound "${launcher[@]}" "$@"
    local program=$!
    demo_pids+=("$program")
    local status=0
    wait "$program" || status=$?
    return "$status"
}
