#!/bin/bash
# The whole order-99 listing (200,000 rows, X at the first pause) through imcalc-transcript
# against the bare loop of bare_listing.c, run alternately so both see the same machine.
# usage: bench/listing_ratio.sh BUILD_DIR [RUNS]   (BUILD_DIR: a Release build)
# Times are of five runs of each program.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
bare=$(mktemp)
trap 'rm -f "$bare"' EXIT
cc -O2 -o "$bare" "$here/bare_listing.c"

seconds() { # command... -> "wall cpu" seconds (cpu: user + system)
  local t
  t=$(mktemp)
  /usr/bin/time -f "%e %U %S" -o "$t" "$@" >/dev/null
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$t"
  rm -f "$t"
}

# Each sample runs its program five times, so that the timer's 10 ms steps weigh little.
listing() { for _ in 1 2 3 4 5; do "$build/tools/imcalc-transcript" <"$here/listing_all_inside.keys"; done; }
bare_loop() { for _ in 1 2 3 4 5; do "$bare"; done; }
export -f listing bare_loop
export build here bare

walls=()
cpus=()
bare_cpus=()
listing_cpus=()
for ((i = 0; i < runs; ++i)); do
  read -r bw bc < <(seconds bash -c bare_loop)
  read -r lw lc < <(seconds bash -c listing)
  wr=$(echo "scale=2; $lw / $bw" | bc)
  cr=$(echo "scale=2; $lc / $bc" | bc)
  bare_cpus+=("$bc")
  listing_cpus+=("$lc")
  walls+=("$wr")
  cpus+=("$cr")
  echo "run $i: bare $bw s wall $bc s cpu; listing $lw s wall $lc s cpu; ratio wall $wr cpu $cr"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
least() { printf '%s\n' "$@" | sort -n | head -n 1; }
echo "median ratio listing / bare: wall $(median "${walls[@]}"), cpu $(median "${cpus[@]}")"
echo "best of each, cpu: bare $(least "${bare_cpus[@]}") s, listing $(least "${listing_cpus[@]}") s," \
  "ratio $(echo "scale=2; $(least "${listing_cpus[@]}") / $(least "${bare_cpus[@]}")" | bc)"
