#!/bin/bash
# Runs one test program on an X server of its own. Without a window manager,
# windows of tests running side by side on one server take each other's
# keyboard focus and activation, and a busy shared server refuses
# connections; a private server per test process removes both.
# Listing the tests needs no display.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
command -v Xvfb >/dev/null || exec "$@"
dir=$(mktemp -d) || exit 1
trap 'exit 1' TERM INT
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# The server writes its display number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 400); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
    sleep 0.025
done
[ -s "$dir/display" ] || { echo "the test's X server did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$dir/display") "$@"
exit $?
