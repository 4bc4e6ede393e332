#!/bin/bash
# Key press to echo, its tail: RUNS runs of KEYS keys each (imcalc-key-echo at the
# introduction's prompt, whose answer has room for them on its row and the next; OpenAL Soft's
# null output) for each build, the builds taking turns run by run on one
# Xvfb so that they share the machine's load. Prints each run's median and worst, then for
# each build the runs whose worst was above 10 ms, the medians and the worst values, and the
# load average at the start and the end.
# usage: bench/key_echo_tail.sh [-n RUNS] [-k KEYS] BUILD_DIR [BUILD_DIR...]
#   (each BUILD_DIR: a Release build with IMCALC_BENCH; the first one's imcalc-key-echo is used
#   for all, so that every build is looked at by the same tool)
set -uo pipefail
runs=10
keys=60
while getopts n:k: option; do
  case $option in
    n) runs=$OPTARG ;;
    k) keys=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n RUNS] [-k KEYS] BUILD_DIR [BUILD_DIR...]"; exit 2; }
builds=("$@")
tool=${builds[0]}/bench/imcalc-key-echo
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window_app.sh"

work=$(mktemp -d)
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
printf '[general]\ndrivers = null\n' > "$work/null.conf"
export ALSOFT_CONF=$work/null.conf

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  for i in "${!builds[@]}"; do
    start_app "${builds[$i]}/app/imcalc"
    answer ""
    line=$("$tool" "$window" "$keys" | head -n 1)
    stop_app
    # "key to echo over N keys: median M ms, max W ms ( ... )"
    median=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<< "$line")
    worst=$(sed -n 's/.*max \([0-9.]*\) ms.*/\1/p' <<< "$line")
    [ -n "$worst" ] || { echo "run $run, ${builds[$i]}: no figure ($line)"; continue; }
    printf 'run %2d  %-28s median %5s ms  worst %6s ms  (load %s)\n' "$run" "${builds[$i]}" "$median" \
      "$worst" "$(cut -d' ' -f1 /proc/loadavg)"
    echo "$median $worst" >> "$work/build$i"
    sed -n 's/.*( \(.*\) )/\1/p' <<< "$line" | tr ' ' '\n' >> "$work/keys$i"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

for i in "${!builds[@]}"; do
  [ -s "$work/build$i" ] || continue
  keys_over=$(awk '$1 > 10 { o++ } $1 > 5 { f++ } END { printf "%d above 10 ms and %d above 5 ms of %d keys", o, f, NR }' "$work/keys$i")
  awk -v name="${builds[$i]}" -v keys="$keys_over" '
    { median[NR] = $1; worst[NR] = $2; if ($2 > 10) over++ }
    END {
      printf "%s: worst above 10 ms in %d of %d runs; %s\n  medians:", name, over, NR, keys
      for (r = 1; r <= NR; r++) printf " %s", median[r]
      printf "\n  worst:  "
      for (r = 1; r <= NR; r++) printf " %s", worst[r]
      printf "\n"
    }' "$work/build$i"
done
