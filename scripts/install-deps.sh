#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and its tests need.
# Usage: scripts/install-deps.sh [build|test]   (test adds the tools the system tests drive)
set -euo pipefail
want=${1:-build}

build_packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libglew-dev libgl-dev libx11-dev
  libopenal-dev libcups2-dev libcairo2-dev
  console-setup-linux gzip
)
test_packages=(
  clang libclang-rt-dev
  xvfb xauth xdotool x11-utils imagemagick
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
  sox libopenal1
)

packages=("${build_packages[@]}")
[ "$want" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
