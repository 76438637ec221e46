#!/bin/sh
# Runs a command inside the current (fresh, loopback-only) namespace with the test CA in place of
# the system's CA bundle, the test hosts file, and the test HTTPS server on 127.0.0.1:443.
#   https-namespace.sh <fixture-folder> <command...>
set -eu
fixture="$1"; shift
ip link set lo up
mount --bind "$fixture/ca.pem" /etc/ssl/certs/ca-certificates.crt
mount --bind "$fixture/hosts" /etc/hosts
# A small disk for downloads that do not fit.
mkdir -p "$fixture/small"
mount -t tmpfs -o size=128k,mode=0755 tmpfs "$fixture/small"
python3 "$fixture/tls_server.py" "$fixture/server.pem" "$fixture/server.key" "$fixture/www" 443 &
server=$!
i=0
while [ ! -f "$fixture/www/ready" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
status=0
SPCZ_HTTPS_FIXTURE="$fixture" "$@" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
exit $status
