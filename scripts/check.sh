#!/usr/bin/env bash
# Builds kelpie and runs its whole test suite.
#
#   scripts/check.sh              the normal build, in build/
#   scripts/check.sh --sanitize   with AddressSanitizer and UndefinedBehaviorSanitizer,
#                                 in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake make g++ libgtest-dev

dir=build
flags=(-DKELPIE_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags+=(-DKELPIE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(job_count)"
ctest --test-dir "$dir" --output-on-failure -j "$(job_count)"
