#!/bin/bash
# A report of 95 sheets (five transmitters, order 99, a window 35 MHz wide) printed by the
# windowed program into a cupsd of the benchmark's own that keeps each job as a PDF, under
# Xvfb: from the Enter of "P" to the first sheet's document written by the queue's backend,
# and to the last.
# With BEFORE_BUILD_DIR, the same of that build, side by side, RUNS
# times each in turn, each run on a print server of its own.
# usage: bench/report_print_bench.sh BUILD_DIR [BEFORE_BUILD_DIR [RUNS]]   (Release builds)
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [BEFORE_BUILD_DIR [RUNS]]}
before=${2:-}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_app.sh"
. "$here/../scripts/system/cups_queue.sh"
fail() {
  echo "FAIL: $*"
  exit 1
}

sheets=95
work=$(mktemp -d)
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  cups_queue_stop
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
printf '[general]\ndrivers = null\n' > "$work/null.conf"
export ALSOFT_CONF=$work/null.conf

builds=("$build")
[ -n "$before" ] && builds+=("$before")
for run in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    tag=$([ "$b" = "$build" ] && echo after || echo before)
    queue=$work/$tag-$run
    mkdir -p "$queue"
    cups_queue_start "$queue"
    start_app "$b/app/imcalc"
    for entry in "" "" 1 2 3 4 5 500 35 99 ""; do answer "$entry"; done
    xdotool type P
    start=$(date +%s%N)
    xdotool key Return
    until [ "$(ls "$queue/out" | grep -c '\.pdf$')" -ge 1 ]; do sleep 0.005; done
    first_ms=$((($(date +%s%N) - start) / 1000000))
    until [ "$(ls "$queue/out" | grep -c '\.pdf$')" -ge "$sheets" ]; do sleep 0.01; done
    echo "$tag run $run: the first sheet printed $first_ms ms and all $sheets $((($(date +%s%N) - start) / 1000000)) ms after the Enter of P"
    stop_app
    cups_queue_stop
  done
done
