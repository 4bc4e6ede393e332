#!/bin/bash
# The windowed program while the print server is stuck (it accepts and never answers), under
# Xvfb: how long after the Enter of "P" the action menu shows, for a report of 80 rows (two
# form feeds), and key press to echo at the menu while the ten-second rule's send of the last
# sheet hangs (imcalc-key-echo, 20 keys). With BEFORE_BUILD_DIR, the same of that build, side by side.
# usage: bench/stuck_print_bench.sh BUILD_DIR [BEFORE_BUILD_DIR]   (Release builds with IMCALC_BENCH)
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [BEFORE_BUILD_DIR]}
before=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_app.sh"

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
printf '[general]\ndrivers = null\n' > "$work/null.conf"
export ALSOFT_CONF=$work/null.conf
python3 "$here/../tests/system/stalled_server.py" "$work/stalled.sock" 600 > "$work/stalled.out" &
server_pid=$!
until grep -q ready "$work/stalled.out" 2> /dev/null; do sleep 0.05; done
export CUPS_SERVER=$work/stalled.sock

# Whether the window's first text row shows white (the menu's heading; the report leaves the
# screen blue).
menu_shows() {
  import -window "$window" -crop 640x16+0+0 -depth 8 ppm:- 2> /dev/null |
    python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.exit(0 if b"\xff\xff\xff" in d[15:] else 1)'
}

builds=("$build")
[ -n "$before" ] && builds+=("$before")
for b in "${builds[@]}"; do
  tag=$([ "$b" = "$build" ] && echo after || echo before)
  start_app "$b/app/imcalc"
  for entry in "" "" 150 0 0 0 0 150 2 9 ""; do answer "$entry"; done
  xdotool type P
  # The report clears the screen; the menu's first row is white on blue again.
  start=$(date +%s%N)
  xdotool key Return
  sleep 0.05
  until menu_shows; do sleep 0.01; done
  echo "$tag: the action menu $((($(date +%s%N) - start) / 1000000)) ms after the Enter of P"
  # Past the ten-second rule: the last sheet's send is under way, and hangs.
  sleep 10.3
  echo "$tag: $("$build/bench/imcalc-key-echo" "$window" 20 | head -n 1)"
  stop_app
done
