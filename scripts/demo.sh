#!/usr/bin/env bash
# Builds kelpie and the project's sample board in build-demo/, and shows a
# few fields of one of its users by name.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

[ $# -eq 0 ] || usage_error "takes no arguments"
ensure_packages cmake make g++

cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(job_count)" >/dev/null
cd build-demo/sample
echo '$ kelpie "ada quill" :1 :3 :15 :22 :23'
../kelpie "ada quill" :1 :3 :15 :22 :23
