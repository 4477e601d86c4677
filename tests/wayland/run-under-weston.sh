#!/bin/sh
# Runs a test program as a Wayland client of a headless Weston of its own, then stops that Weston.
# Usage: run-under-weston.sh PROGRAM [ARGUMENTS...]
set -u

runtime=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-weston.XXXXXX") || exit 1
chmod 700 "$runtime"
socket="vantrel-test-$$"
weston_pid=

stop() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap stop EXIT
trap 'exit 130' INT TERM

# VANTREL_WESTON_SCALE: the output's scale, on an output large enough for the program's window at it.
output=
if [ -n "${VANTREL_WESTON_SCALE:-}" ]; then
    output="--scale=$VANTREL_WESTON_SCALE --width=2400 --height=1600"
fi
# shellcheck disable=SC2086 # the output's options are words
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    --log="$runtime/weston.log" $output &
weston_pid=$!

# Up to ten seconds for the compositor's socket.
tries=0
while [ ! -S "$runtime/$socket" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$runtime/weston.log" >&2 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
