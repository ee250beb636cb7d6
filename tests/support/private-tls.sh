#!/usr/bin/env bash
# Runs a command where a test CA is trusted and the given host names resolve
# to loopback, in a mount namespace of its own: nothing outside it changes.
# The CA and a server certificate for the names are made afresh.
#
#   private-tls.sh HOST... -- COMMAND...
#
# The command sees RVT_TLS_DIR, a folder with ca.pem, cert.pem (for every
# HOST) and key.pem, also listed in RVT_KEEP for desktop-session.sh. The system CA bundle inside the namespace is the real
# one plus the test CA; /etc/hosts maps each HOST to 127.0.0.1.
set -euo pipefail

if [ -z "${RVT_PRIVATE_TLS:-}" ]; then
  hosts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do hosts+=("$1") && shift; done
  [ $# -gt 0 ] && shift
  if [ ${#hosts[@]} -eq 0 ] || [ $# -eq 0 ]; then
    echo "usage: $0 HOST... -- COMMAND..." >&2
    exit 2
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/rvt-tls.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  san=$(printf 'DNS:%s,' "${hosts[@]}")
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=shell test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca-key.pem" -out "$work/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=${hosts[0]}" -keyout "$work/key.pem" \
    -out "$work/leaf.csr" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "${san%,}" >"$work/leaf.ext"
  openssl x509 -req -in "$work/leaf.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" \
    -CAcreateserial -days 2 -extfile "$work/leaf.ext" -out "$work/cert.pem" 2>/dev/null
  cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/ca-bundle.crt"
  { cat /etc/hosts; echo "127.0.0.1 ${hosts[*]}"; } >"$work/hosts"

  as_root=()
  [ "$(id -u)" = 0 ] || as_root=(--user --map-root-user)
  status=0
  RVT_PRIVATE_TLS=1 RVT_TLS_DIR=$work RVT_KEEP="${RVT_KEEP:-} $work" unshare "${as_root[@]}" --mount --fork -- "$0" "$@" ||
    status=$?
  exit "$status"
fi

mount --make-rprivate /
mount --bind "$RVT_TLS_DIR/hosts" /etc/hosts
mount --bind "$RVT_TLS_DIR/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
unset RVT_PRIVATE_TLS
exec "$@"
