#!/usr/bin/env bash
# Installs what is missing, builds the calculator and starts it in its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target imcalc
exec ./build/app/imcalc
