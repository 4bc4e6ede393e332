#!/usr/bin/env bash
# Installs what is missing, builds the calculator and starts it in its window.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether the X server named by DISPLAY answers. xdpyinfo (x11-utils) opens it as the program
# will; without it, the server's socket must be there to connect to.
display_answers() {
  if command -v xdpyinfo > /dev/null; then
    timeout 10 xdpyinfo > /dev/null 2>&1
    return
  fi
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  [[ $DISPLAY == *:* && $number =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    # shellcheck disable=SC2016 # the inner shell expands them
    timeout 10 bash -c 'exec 3<> "/dev/tcp/$0/$1"' "$host" $((6000 + number)) 2> /dev/null
  fi
}

# The window needs a display: say so before minutes of installing and building, in the
# program's own words.
if [ -z "${DISPLAY:-}" ]; then
  echo "imcalc: no display to open: DISPLAY is not set" >&2
  exit 1
fi
if ! display_answers; then
  echo "imcalc: cannot open the display \"$DISPLAY\"" >&2
  exit 1
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "CMAKE_BUILD_PARALLEL_LEVEL is not a number of jobs: \"$jobs\"" >&2
  exit 1
fi

bash scripts/install-deps.sh build
# A tree configured before keeps the generator it was made with, which cmake will not change;
# a new one gets Ninja.
generator=(-G Ninja)
[ -f build/CMakeCache.txt ] && generator=()
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build -j "$jobs" --target imcalc
exec ./build/app/imcalc
