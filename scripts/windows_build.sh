#!/usr/bin/env bash
# Cross-compiles kelpie.exe for Windows with MinGW-w64, so that the Windows
# host layer keeps building. Nothing is run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake make g++-mingw-w64-x86-64
[ $# -eq 0 ] || usage_error "takes no arguments"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(job_count)" --target kelpie
echo "Built build-windows/kelpie.exe"
