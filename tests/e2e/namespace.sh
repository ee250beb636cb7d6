#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace where the
# station's host names resolve to loopback and a test CA is trusted.
#
#   namespace.sh WORKDIR -- COMMAND...
#
# WORKDIR must hold hosts (an /etc/hosts replacement) and ca-bundle.crt (the
# system bundle plus the test CA). /tmp is private too (the X sockets and the
# program's single-instance socket live there); a folder of RVT_KEEP (the
# checkout) that lies below /tmp stays visible. Nothing outside the namespace
# changes.
set -euo pipefail
workdir=$1
shift
[ "${1:-}" = "--" ] && shift

if [ -z "${RVT_IN_NAMESPACE:-}" ]; then
  export RVT_IN_NAMESPACE=1
  exec unshare --net --mount --fork -- "$0" "$workdir" -- "$@"
fi

# Loopback with a second address (getaddrinfo's AI_ADDRCONFIG wants one) and
# a local route for every address, so the program sees a network while
# anything not served here is refused at once.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo
ip route add local 0.0.0.0/0 dev lo table local 2>/dev/null || ip route add local 0.0.0.0/0 dev lo

mount --make-rprivate /
mount --bind "$workdir/hosts" /etc/hosts
mount --bind "$workdir/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
# A private /tmp: Xvfb -displayfd writes no lock file, and a program running
# outside must not answer our program's single-instance socket.
mount --bind /tmp /mnt
mount -t tmpfs -o mode=1777 tmpfs /tmp
mkdir -p /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix
for keep in ${RVT_KEEP:-}; do
  case $keep in
  /tmp/*)
    mkdir -p "$keep"
    mount --bind "/mnt/${keep#/tmp/}" "$keep"
    ;;
  esac
done

exec "$@"
