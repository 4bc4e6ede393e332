#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test:
# the unit and transcript tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# system tests against a real X server, CUPS and OpenAL, the threaded parts under
# ThreadSanitizer, then the fuzz targets for a bounded time. Runs as an ordinary user once
# the packages are installed; the system tests start their own X servers and print servers
# and leave the machine's printing alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "CMAKE_BUILD_PARALLEL_LEVEL is not a number of jobs: \"$jobs\"" >&2
  exit 1
fi
bash scripts/install-deps.sh test

# A tree configured before keeps the generator it was made with, which cmake will not change;
# a new one gets Ninja.
configure() {
  local dir=$1 generator=(-G Ninja)
  shift
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  cmake -S . -B "$dir" "${generator[@]}" "$@" > /dev/null
}

# A system test whose tool is missing is skipped under ctest; here every tool has just been
# installed, so a skip is a fault: each is listed, and the run fails at the end.
skipped=$(mktemp)
trap 'rm -f "$skipped"' EXIT
run_ctest() {
  local dir=$1 log status=0
  shift
  log=$(mktemp)
  (cd "$dir" && ctest "$@") 2>&1 | tee "$log" || status=$?
  # Each skipped test, with the reason it gave (its "SKIP: ..." line).
  { grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true; } | sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/' |
    while read -r name; do
      reason=$(awk -v name="$name" '/^[0-9]+\/[0-9]+ Testing: / { this = ($3 == name) }
                                    this && /^SKIP: / { print; exit }' "$dir/Testing/Temporary/LastTest.log")
      echo "$dir: $name: ${reason:-SKIP: no reason given}"
    done >> "$skipped"
  rm -f "$log"
  return "$status"
}

echo "== code format"
# The committed .clang-format is the house format; a file out of it fails the run.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
# Optimised, asserts kept: a race that only the hardware's reordering shows (a store seen
# after a later load) needs code as tight as the program's own to show in a test.
configure build-ci -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O2 -DIMCALC_WERROR=ON -DIMCALC_SANITIZE=ON -DIMCALC_FAULT_INJECTION=ON
cmake --build build-ci -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-ci -j "$jobs" --output-on-failure --timeout 300 -LE system
# The system tests drive real windows and servers: two at a time keep their timing sane.
run_ctest build-ci -j 2 --output-on-failure --timeout 300 -L system

echo "== build with ThreadSanitizer"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMCALC_WERROR=ON -DIMCALC_TSAN=ON -DIMCALC_FAULT_INJECTION=ON
cmake --build build-tsan -j "$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
run_ctest build-tsan -j "$jobs" --output-on-failure --timeout 300 -L unit
# The windowed program under ThreadSanitizer is slow: two at a time keep its timing sane.
run_ctest build-tsan -j 2 --output-on-failure --timeout 300 -L system

if [ -f scripts/fuzz.sh ]; then
  echo "== fuzz targets"
  bash scripts/fuzz.sh 45
fi

if [ -s "$skipped" ]; then
  echo "== skipped tests (a tool they need is missing):"
  cat "$skipped"
  exit 1
fi
