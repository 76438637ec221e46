#!/bin/sh
# Runs a command inside the current (fresh, loopback-only) namespace with the test CA in place of
# the system's CA bundle, the test hosts file, the test HTTPS server on 127.0.0.1:443 and a name
# server on 127.0.0.1:53 that never answers (for every name the hosts file does not hold).
#   https-namespace.sh <fixture-folder> <command...>
set -eu
fixture="$1"; shift
ip link set lo up
mount --bind "$fixture/ca.pem" /etc/ssl/certs/ca-certificates.crt
mount --bind "$fixture/hosts" /etc/hosts
printf 'nameserver 127.0.0.1\n' > "$fixture/resolv.conf"
mount --bind "$fixture/resolv.conf" /etc/resolv.conf
# A small disk for downloads that do not fit.
mkdir -p "$fixture/small"
mount -t tmpfs -o size=128k,mode=0755 tmpfs "$fixture/small"
python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
open(sys.argv[1], "w").close()
while True:
    s.recv(4096)
' "$fixture/www/silent-ready" &
silent=$!
others=""
for host in $(cat "$fixture/other-hosts" 2>/dev/null); do
  others="$others $host=$fixture/$host.pem,$fixture/$host.key"
done
# shellcheck disable=SC2086
python3 "$fixture/tls_server.py" "$fixture/server.pem" "$fixture/server.key" "$fixture/www" 443 $others &
server=$!
i=0
while { [ ! -f "$fixture/www/ready" ] || [ ! -f "$fixture/www/silent-ready" ]; } && [ $i -lt 200 ]; do
  sleep 0.05; i=$((i + 1))
done
status=0
SPCZ_HTTPS_FIXTURE="$fixture" "$@" || status=$?
kill "$server" "$silent" 2>/dev/null || true
wait "$server" 2>/dev/null || true
wait "$silent" 2>/dev/null || true
exit $status
