#!/usr/bin/env bash
# Runs a command on a private desktop of its own: Xvfb, the openbox window
# manager, optionally the xcompmgr compositor, a D-Bus session bus, and HOME
# and XDG_* in a scratch folder. Everything it starts is stopped by PID when
# the command ends (or this script is stopped), and the scratch folder goes.
#
#   desktop-session.sh [--compositor] [--no-wm] [--private-tmp] [--screen WxHxD] [--] COMMAND...
#
# --private-tmp runs it all in a mount namespace of its own with an empty
# /tmp (for programs with fixed paths there, such as a single-instance
# socket); this checkout, the command's folder, the working directory and
# the folders in RVT_KEEP (space-separated) stay visible.
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_CONFIG_HOME,
# XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR,
# RVT_SESSION_DIR (the scratch folder), NO_AT_BRIDGE=1, GDK_BACKEND=x11,
# GSETTINGS_BACKEND=memory and GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX.
# The exit status is the command's.
set -euo pipefail

compositor=0 wm=1 private_tmp=0 screen=1920x1080x24
all_args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
  --compositor) compositor=1 && shift ;;
  --no-wm) wm=0 && shift ;;
  --private-tmp) private_tmp=1 && shift ;;
  --screen) screen=$2 && shift 2 ;;
  --) shift && break ;;
  *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--compositor] [--no-wm] [--private-tmp] [--screen WxHxD] [--] COMMAND..." >&2
  exit 2
fi

if [ "$private_tmp" = 1 ] && [ -z "${RVT_SESSION_PRIVATE_TMP:-}" ]; then
  as_root=()
  [ "$(id -u)" = 0 ] || as_root=(--user --map-root-user)
  export RVT_SESSION_PRIVATE_TMP=1
  exec unshare "${as_root[@]}" --mount --fork -- "$0" "${all_args[@]}"
fi
if [ -n "${RVT_SESSION_PRIVATE_TMP:-}" ]; then
  read -r -a keep <<<"${RVT_KEEP:-}"
  keep+=("$PWD" "$(cd "$(dirname "$0")/../.." && pwd)")
  command_path=$(command -v "$1" || true)
  [ -n "$command_path" ] && keep+=("$(cd "$(dirname "$command_path")" && pwd)")
  mount --make-rprivate /
  holder=$(mktemp -d /dev/shm/rvt-tmp.XXXXXX)
  mount --bind /tmp "$holder"
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for folder in "${keep[@]}"; do
    case $folder in
    /tmp/*) mkdir -p "$folder" && mount --bind "$holder/${folder#/tmp/}" "$folder" ;;
    esac
  done
  umount -l "$holder" && rmdir "$holder"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvt-session.XXXXXX")
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
  # A WebKit process of the command may still be writing its caches here for
  # a moment after the command ended; its leftovers fail no test.
  for ((i = 0; i < 10; i++)); do
    rm -rf "$scratch" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "desktop-session: left $scratch behind" >&2
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Polls CONDITION (a command) every 50 ms for at most 10 s.
wait_until() {
  local what=$1 tries
  shift
  for ((tries = 0; tries < 200; tries++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "desktop-session: gave up waiting for $what" >&2
  return 1
}

export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=$scratch/runtime RVT_SESSION_DIR=$scratch
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
export GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp -noreset 5>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
wait_until "Xvfb" test -s "$scratch/display"
export DISPLAY=:$(head -n1 "$scratch/display")

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  pids+=($!)
  wait_until "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi
if [ "$compositor" = 1 ]; then
  xcompmgr >"$scratch/xcompmgr.log" 2>&1 &
  pids+=($!)
  # xcompmgr names the window that holds its compositing-manager selection.
  wait_until "xcompmgr" sh -c 'xwininfo -root -tree | grep -q "\"xcompmgr\""'
fi

# The bus daemon's own complaints go to the log; the command keeps stderr.
dbus-run-session -- bash -c 'exec 2>&7 7>&-; exec "$@"' session "$@" 7>&2 2>"$scratch/dbus.log" &
pids+=($!)
status=0
wait "${pids[-1]}" || status=$?
exit "$status"
