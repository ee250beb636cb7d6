#!/usr/bin/env bash
# The inside of an end-to-end run (started by tests/e2e/run in the private
# namespace): a desktop of its own, the station, then the scenarios or the
# command given (a whole-program benchmark), on a session bus of its own.
#   inside.sh [COMMAND ARG...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$RVT_E2E_WORK
run=$work/run

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# A scratch home, so nothing that D-Bus or GTK starts writes into the real one.
export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/home/.local/share
export XDG_CACHE_HOME=$run/home/.cache XDG_RUNTIME_DIR=$run/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX

exec 5>"$run/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$run/display")

/usr/bin/python3 "$RVT_E2E_STATION" --cert "$work/cert.pem" --key "$work/key.pem" \
  --mp3 "$work/tone.mp3" --state-dir "$run" >"$run/station.log" 2>&1 &
pids+=($!)
cp "$work/cover.png" "$run/cover.png"
for _ in $(seq 100); do [ -e "$run/station.ready" ] && break; sleep 0.1; done

[ $# -gt 0 ] || set -- /usr/bin/python3 "$here/scenarios.py"
# Not exec: the trap above must still stop Xvfb and the station afterwards.
dbus-run-session -- "$@"
