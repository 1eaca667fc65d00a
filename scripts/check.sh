#!/usr/bin/env bash
# Builds kelpie and runs its whole test suite.
#
#   scripts/check.sh              the normal build with g++, in build/
#   scripts/check.sh --sanitize   with clang++, AddressSanitizer and
#                                 UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

dir=build
flags=(-DKELPIE_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  ensure_packages cmake make clang libgtest-dev
  dir=build-sanitize
  flags+=(-DCMAKE_CXX_COMPILER=clang++ -DKELPIE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
else
  ensure_packages cmake make g++ libgtest-dev
fi
# The DOS emulator and the assembler of the tests beside DOSBox.
ensure_packages --no-install-recommends dosbox nasm
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(job_count)"
ctest --test-dir "$dir" --output-on-failure -j "$(job_count)"
