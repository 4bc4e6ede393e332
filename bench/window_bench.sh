#!/bin/bash
# The windowed program under Xvfb with Mesa's software renderer:
#  - CPU at rest: the share of a core used over 10 s at the banner's answer (cursor blinking);
#  - key to echo: 20 XTest key presses, each timed to its echo in the window's pixels;
#  - the order-99 listing in the window ("X" at the first pause, every row shown) against the
#    same listing through imcalc-transcript, run alternately.
# usage: bench/window_bench.sh BUILD_DIR [RUNS]   (BUILD_DIR: a Release build with IMCALC_BENCH)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
imcalc=$build/app/imcalc
. "$here/window_app.sh"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

number=950
while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=:$number
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_app "$imcalc"
before=$(cpu_ticks "$app_pid")
sleep 10
after=$(cpu_ticks "$app_pid")
echo "at rest: $(echo "scale=2; ($after - $before) * 100 / $(getconf CLK_TCK) / 10" | bc) % of a core"
"$build/bench/imcalc-key-echo" "$window" 20
stop_app

for ((i = 0; i < runs; ++i)); do
  start=$(date +%s.%N)
  "$build/tools/imcalc-transcript" <"$here/listing_all_inside.keys" >/dev/null
  driver=$(echo "$(date +%s.%N) - $start" | bc)

  start_app "$imcalc"
  for entry in "" "" 1 2 3 4 5 5000 10000 99 "" M; do answer "$entry"; done
  # At the first pause: X, then the dialogue's pause and the menu's 4 typed ahead.
  xdotool type X
  start=$(date +%s.%N)
  xdotool key Return Return 4 Return
  while kill -0 "$app_pid" 2>/dev/null; do sleep 0.005; done
  shown=$(echo "$(date +%s.%N) - $start" | bc)
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "listing run $i: driver $driver s, window $shown s, ratio $(echo "scale=2; $shown / $driver" | bc)"
done
