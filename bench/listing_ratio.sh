#!/bin/bash
# The whole order-99 listing (200,000 rows, X at the first pause) through imcalc-transcript
# against the bare loop of bare_listing.c, run alternately so both see the same machine.
# usage: bench/listing_ratio.sh BUILD_DIR [RUNS]   (BUILD_DIR: a Release build)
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

listing() { "$build/tools/imcalc-transcript" <"$here/listing_all_inside.keys"; }
export -f listing
export build here

walls=()
cpus=()
for ((i = 0; i < runs; ++i)); do
  read -r bw bc < <(seconds "$bare")
  read -r lw lc < <(seconds bash -c listing)
  wr=$(echo "scale=2; $lw / $bw" | bc)
  cr=$(echo "scale=2; $lc / $bc" | bc)
  walls+=("$wr")
  cpus+=("$cr")
  echo "run $i: bare $bw s wall $bc s cpu; listing $lw s wall $lc s cpu; ratio wall $wr cpu $cr"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
echo "median ratio listing / bare: wall $(median "${walls[@]}"), cpu $(median "${cpus[@]}")"
