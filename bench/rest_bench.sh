#!/bin/bash
# The windowed program at rest, under Xvfb with Mesa's software renderer. For each state, the
# wake-ups a second of each thread (its context switches, from /proc) and the process's share
# of a core over SECONDS:
#  - at the first prompt, the cursor blinking, with OpenAL Soft's null output, its wave-file
#    output and a PulseAudio server of the bench's own (a null sink);
#  - in the Pause hold (Pause pressed during a listing) and while an error box shows;
# then a beep after a 3 s rest, from its Enter to its first sound in the wave-file output
# (imcalc-beep-latency, 5 starts), the cursor's blink phases (imcalc-blink-phases) and key
# press to echo (imcalc-key-echo, 20 keys).
# With BEFORE_BUILD_DIR, each measure is also made of that build, side by side.
# usage: bench/rest_bench.sh BUILD_DIR [BEFORE_BUILD_DIR] [SECONDS]
#   (each BUILD_DIR: a Release build with IMCALC_BENCH)
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR [BEFORE_BUILD_DIR] [SECONDS]}
before=${2:-}
seconds=${3:-15}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/system/sound_server.sh"
. "$here/window_app.sh"

work=$(mktemp -d)
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  sound_server_stop
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"

printf '[general]\ndrivers = null\n' > "$work/null.conf"
printf '[general]\ndrivers = wave\nfrequency = 44100\nperiod_size = 256\n[wave]\nfile = %s\n' \
  "$work/beep.wav" > "$work/wave.conf"
sound_server_start "$work" > /dev/null
pulse_conf=$ALSOFT_CONF

# One line a thread: its id, its name and its context switches so far.
threads() {
  local task
  for task in /proc/"$app_pid"/task/*; do
    echo "${task##*/} $(cat "$task/comm") $(awk '/ctxt_switches/ { s += $2 } END { print s }' "$task/status")"
  done 2> /dev/null
}
# Nanoseconds on a CPU so far, of all the threads: the scheduler's own count, which a short
# wake-up between two clock ticks does not escape.
cpu_ns() { cat /proc/"$app_pid"/task/*/schedstat 2> /dev/null | awk '{ s += $1 } END { printf "%d", s }'; }

# The wake-ups a second of each thread over the measure, and of all of them, and the CPU.
measure() {
  local label=$1 ns_before cpu
  threads > "$work/before"
  ns_before=$(cpu_ns)
  sleep "$seconds"
  threads > "$work/after"
  cpu=$(awk -v a="$ns_before" -v b="$(cpu_ns)" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / 1e7 / s }')
  awk -v s="$seconds" -v label="$label" -v cpu="$cpu" '
    NR == FNR { was[$1] = $3; next }
    ($1 in was) { rate = ($3 - was[$1]) / s; total += rate; line = line sprintf(" %s %.1f", $2, rate) }
    END { printf "%-34s %6.1f wake-ups/s, %5s %% of a core;%s\n", label, total, cpu, line }
  ' "$work/before" "$work/after"
}

builds=("$build")
[ -n "$before" ] && builds+=("$before")

echo "== at rest, $seconds s each (wake-ups a second: all threads, then each by name)"
for b in "${builds[@]}"; do
  tag=$([ "$b" = "$build" ] && echo after || echo before)
  for output in null wave pulse; do
    case $output in
      null) export ALSOFT_CONF=$work/null.conf ;;
      wave) export ALSOFT_CONF=$work/wave.conf ;;
      pulse) export ALSOFT_CONF=$pulse_conf ;;
    esac
    start_app "$b/app/imcalc"
    measure "$tag: prompt, $output output"
    stop_app
  done
  export ALSOFT_CONF=$work/null.conf
  start_app "$b/app/imcalc"
  for entry in "" "" 1 2 3 4 5 5000 10000 99 "" M; do answer "$entry"; done
  xdotool type X
  xdotool key Return Pause
  sleep 1
  measure "$tag: Pause hold in a listing"
  stop_app
  start_app "$b/app/imcalc"
  for entry in "" "" 3.4028236E38 0 0 0 0 100 1 5; do answer "$entry"; done
  sleep 1
  xdotool search --name '^Unhandled Error #5$' > /dev/null || echo "(no error box showed)"
  measure "$tag: error box showing"
  stop_app
done

echo "== a beep after a 3 s rest: Enter to its first sound, ms (wave-file output, 5 starts)"
export ALSOFT_CONF=$work/wave.conf
for b in "${builds[@]}"; do
  tag=$([ "$b" = "$build" ] && echo after || echo before)
  times=()
  for _ in 1 2 3 4 5; do
    rm -f "$work/beep.wav"
    start_app "$b/app/imcalc"
    answer ""
    answer ""
    sleep 3
    times+=("$("$build/bench/imcalc-beep-latency" "$window" "$work/beep.wav")")
    stop_app
  done
  echo "$tag: ${times[*]}"
done

echo "== the cursor's blink at the first prompt, 16 phases (null output)"
export ALSOFT_CONF=$work/null.conf
for b in "${builds[@]}"; do
  tag=$([ "$b" = "$build" ] && echo after || echo before)
  start_app "$b/app/imcalc"
  echo "$tag: $("$build/bench/imcalc-blink-phases" "$window" 16)"
  stop_app
done

echo "== key press to echo, 20 keys (null output)"
export ALSOFT_CONF=$work/null.conf
for b in "${builds[@]}"; do
  tag=$([ "$b" = "$build" ] && echo after || echo before)
  start_app "$b/app/imcalc"
  echo "$tag: $("$build/bench/imcalc-key-echo" "$window" 20 | head -n 1)"
  stop_app
done
