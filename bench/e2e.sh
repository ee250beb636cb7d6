#!/usr/bin/env bash
# Runs one whole-program benchmark (bench/README.md): the default build of the
# program against the end-to-end tests' local station, inside their private
# network and mount namespace, on a desktop of its own (Xvfb, openbox,
# xcompmgr, trayer, D-Bus).
#
#   bench/e2e.sh FIGURE [BUILD_DIR]       (default BUILD_DIR: build)
#
# FIGURE is one of start, memory, cpu, wakeups, long-run, floor-growth, webkit-stream, faults
# (bench/e2e/<figure>.py, dashes as underscores).
# The figures are printed and kept in BUILD_DIR/bench-e2e/results/; logs of
# the run are in BUILD_DIR/bench-e2e/run/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/bench/e2e
figure=${1:?usage: $0 FIGURE [BUILD_DIR]}
build=$(cd "${2:-$root/build}" && pwd)
program=$build/native/radio-velmora-tray
floor=$build/bench/webkit_floor
work=$build/bench-e2e
script=$here/${figure//-/_}.py
[ -f "$script" ] || { echo "bench: no figure $figure" >&2; exit 2; }
for built in "$program" "$floor"; do
  [ -x "$built" ] || { echo "bench: $built is missing; build first" >&2; exit 1; }
done
"$root/.ci/install-packages" "$root/tools/deps/test.txt" "$root/tools/deps/bench.txt"

setting() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
stream_host=$(setting RVT_STREAM_HOST)
mkdir -p "$work/results"
rm -rf "$work/run" && mkdir -p "$work/run"
"$root/tests/e2e/make-fixtures.sh" "$work" "$stream_host" "$(setting RVT_WIDGET_HOST)" \
  "$(setting RVT_SITE_HOST)"

# How long the whole run may take, in seconds: the figure's own length plus
# start-up and slack. RVT_BENCH_MINUTES lengthens the long runs.
case $figure in
long-run) limit=$((${RVT_BENCH_MINUTES:-10} * 60 + 300)) ;;
floor-growth) limit=$((${RVT_BENCH_MINUTES:-20} * 60 + 300)) ;;
*) limit=900 ;;
esac
export RVT_E2E_WORK=$work RVT_E2E_PROGRAM=$program RVT_E2E_STATION=$root/tests/e2e/station/station.py
export RVT_BENCH_FLOOR=$floor RVT_BENCH_STREAM_URL=https://$stream_host:11608/stream
export RVT_BENCH_SITE_HOST=$(setting RVT_SITE_HOST)
export RVT_KEEP="$root $build" PYTHONPATH=$root/tests/e2e
exec timeout --kill-after=20 "$limit" "$root/tests/e2e/namespace.sh" "$work" -- \
  "$root/tests/e2e/inside.sh" /usr/bin/python3 "$script"
