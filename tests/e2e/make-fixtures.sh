#!/usr/bin/env bash
# Makes what an end-to-end run needs in WORKDIR: a test CA and a certificate
# for the station's hosts, a CA bundle that trusts it, an /etc/hosts that
# points the hosts at loopback, an MP3 for the stream and a cover image.
#
#   make-fixtures.sh WORKDIR STREAM_HOST WIDGET_HOST SITE_HOST
set -euo pipefail
workdir=$1 stream_host=$2 widget_host=$3 site_host=$4
mkdir -p "$workdir"
cd "$workdir"

if [ ! -s ca.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=Radio Velmora test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca-key.pem -out ca.pem 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$site_host" -keyout key.pem -out leaf.csr 2>/dev/null
  printf 'subjectAltName=DNS:%s,DNS:%s,DNS:%s\nextendedKeyUsage=serverAuth\n' \
    "$stream_host" "$widget_host" "$site_host" > leaf.ext
  openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3 \
    -extfile leaf.ext -out cert.pem 2>/dev/null
fi
cat /etc/ssl/certs/ca-certificates.crt ca.pem > ca-bundle.crt
{
  echo "127.0.0.1 localhost"
  echo "127.0.0.1 $stream_host $widget_host $site_host"
} > hosts

[ -s tone.mp3 ] || ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=20" \
  -ac 2 -ar 44100 -b:a 128k tone.mp3
[ -s cover.png ] || convert -size 600x600 gradient:'#e0533d-#3a1c71' cover.png
