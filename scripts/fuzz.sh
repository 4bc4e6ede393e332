#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 45]
# Fails when a target finds a crash, a sanitizer error or a broken invariant.
set -euo pipefail
seconds=${1:-45}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
targets=(answer_reader_fuzz transcript_fuzz)

# A tree configured before keeps the generator it was made with; a new one gets Ninja.
generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMCALC_FUZZ=ON -DIMCALC_SANITIZE=ON -DIMCALC_WINDOW=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  # The seeds stay as committed; what the run learns goes to a scratch corpus.
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name/
  mkdir -p "$work" "$artifacts"
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "$root/fuzz/corpus/$name"; then
    echo "== $target: finding written to $artifacts" >&2
    status=1
  fi
done
exit $status
