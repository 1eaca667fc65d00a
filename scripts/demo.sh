#!/usr/bin/env bash
# Builds kelpie and the project's sample board, and shows a few fields of
# one of its users by name.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake make g++

cmake -S . -B build -DKELPIE_TESTS=OFF >/dev/null
cmake --build build -j "$(job_count)" >/dev/null
cd build/sample
echo '$ kelpie "ada quill" :1 :3 :15 :22 :23'
../kelpie "ada quill" :1 :3 :15 :22 :23
