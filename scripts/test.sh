#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test:
# the unit and transcript tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# system tests against a real X server, CUPS and OpenAL, the threaded parts under
# ThreadSanitizer, then the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

# One X server for the system tests, unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  display=:97
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIMCALC_WERROR=ON -DIMCALC_SANITIZE=ON >/dev/null
cmake --build build-ci -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-ci && ctest -j "$jobs" --output-on-failure --timeout 300 -LE system)
# The system tests drive real windows and servers: two at a time keep their timing sane.
(cd build-ci && ctest -j 2 --output-on-failure --timeout 300 -L system)

echo "== build with ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMCALC_WERROR=ON -DIMCALC_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ctest -j "$jobs" --output-on-failure --timeout 300 -L unit)
# The windowed program under ThreadSanitizer is slow: two at a time keep its timing sane.
(cd build-tsan && ctest -j 2 --output-on-failure --timeout 300 -L system)

if [ -f scripts/fuzz.sh ]; then
  echo "== fuzz targets"
  bash scripts/fuzz.sh 45
fi
