#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Retakes main-window.png, the screenshot the AppStream metainfo shows: the real window of
# build/tavolo (or the program given) on its built-in offline page, 1280 x 820, taken on a
# private Xvfb display with a window manager and a private session bus, with a fresh home.
#   packaging/screenshots/take.sh [PROGRAM]
# Look at the result before committing it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(realpath "${1:-$here/../../build/tavolo}")
[[ -x $program ]] || { echo "take.sh: $program is not built" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/bus ]] && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

mkdir -m 0700 "$work/runtime"
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")" \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1 TAVOLO_URL= "$program" &
app=$!
pids+=("$app")
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n1)
sleep 3 # the page's first paint; the picture is looked at before it is committed
# The window's own area, without the window manager's frame; no time stamps inside.
import -window "$window" -strip "$here/main-window.png"
wmctrl -i -c "$window"
wait "$app"
file "$here/main-window.png"
