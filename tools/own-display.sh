#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, the first free display, the same screen as the
# suite's): there is one pointer and one keyboard focus per server, so a test that moves the
# pointer or takes the focus never meets the windows of the tests running beside it.
# Without Xvfb the command runs as it is. Usage: own-display.sh COMMAND [ARGS...]
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi

number="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$number"' EXIT

# The server writes its display number once it accepts clients (a generous bound for a loaded
# machine; it usually takes a few milliseconds).
for _ in $(seq 1 6000); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.01
done
display="$(head -n 1 "$number" 2>/dev/null)"
if [ -z "$display" ]; then
  echo "own-display.sh: Xvfb did not start" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
