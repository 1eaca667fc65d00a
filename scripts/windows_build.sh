#!/usr/bin/env bash
# Cross-compiles kelpie.exe for Windows with MinGW-w64, so that the Windows
# host layer keeps building. Nothing is run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake make g++-mingw-w64-x86-64
cmake -S . -B build-windows -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix -DKELPIE_TESTS=OFF >/dev/null
cmake --build build-windows -j "$(job_count)" --target kelpie
echo "Built build-windows/kelpie.exe"
