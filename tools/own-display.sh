#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, the same screen as the suite's): there is one
# pointer and one keyboard focus per server, so a test that moves the pointer or takes the focus
# never meets the windows of the tests running beside it.
# The display number is drawn at random from 2000..31999, well away from :0 (where a program
# without DISPLAY looks for a server) and from xvfb-run's :99 and up; a number another server
# holds makes Xvfb exit at once, and another is drawn.
# Without Xvfb the command runs as it is. Usage: own-display.sh COMMAND [ARGS...]
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi

ready="$(mktemp)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "$server" ] && wait "$server" 2>/dev/null; rm -f "$ready"' EXIT

display=""
for _ in $(seq 1 50); do
  number=$((2000 + (RANDOM * 32768 + RANDOM) % 30000))
  : >"$ready"
  Xvfb ":$number" -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  server=$!
  # The server writes its number once it accepts clients (a generous bound for a loaded
  # machine; it usually takes a few milliseconds).
  for _ in $(seq 1 6000); do
    [ -s "$ready" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
  done
  if [ -s "$ready" ] && kill -0 "$server" 2>/dev/null; then
    display="$number"
    break
  fi
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=""
done

if [ -z "$display" ]; then
  echo "own-display.sh: Xvfb did not start" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
