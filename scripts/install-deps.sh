#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and its tests need.
# Usage: scripts/install-deps.sh [build|test]
#   build: what building and running the program needs; test adds the test and benchmark
#   libraries and the tools the tests drive.
# Asks for nothing when every package is there; otherwise installs the missing ones, through
# sudo when not run by root.
set -euo pipefail
want=${1:-build}

build_packages=(
  build-essential cmake pkgconf ninja-build
  libglut-dev libglew-dev libgl-dev libx11-dev
  libopenal-dev libcups2-dev libcairo2-dev
  console-setup-linux gzip
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format python3
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox
  cups cups-client poppler-utils
  sox libopenal1 pulseaudio pulseaudio-utils
)

packages=("${build_packages[@]}")
[ "$want" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || { echo "missing packages, and no sudo to install them: ${missing[*]}" >&2; exit 1; }
  echo "installing the missing packages through sudo: ${missing[*]}" >&2
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
