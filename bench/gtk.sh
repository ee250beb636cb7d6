#!/usr/bin/env bash
# The GTK backend's benchmarks (bench/README.md): the page bridge's round trip
# against a bare WebKit handler, and the program's three pages under both
# hardware-acceleration policies: time to running, memory at rest, CPU and
# memory while the popup plays with its marquee and equaliser moving.
#   bench/gtk.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" -j2 --target bench_gtk >/dev/null
bench=$build/tests/native/gtk/bench_gtk
session=$root/tests/support/desktop-session.sh
tls=$root/tests/support/private-tls.sh
mkdir -p "$build/screenshots"

only_results() { grep -E '^(bridge|bridge-peer|start|memory|cpu)' || true; }

for _ in 1 2 3; do
  "$session" -- "$bench" bridge 1000 2>&1 | only_results
  "$session" -- "$bench" bridge-peer 1000 2>&1 | only_results
done
for policy in never default; do
  for _ in 1 2 3; do "$session" --private-tmp -- "$bench" start "$policy" 2>&1 | only_results; done
  "$session" --private-tmp -- "$bench" memory "$policy" 2>&1 | only_results
  "$tls" bench.test -- "$session" --private-tmp -- "$bench" cpu "$policy" 2>&1 | only_results
done
