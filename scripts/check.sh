#!/usr/bin/env bash
# Builds kelpie and runs its whole test suite.
#
#   scripts/check.sh              the normal build with g++, in build/
#   scripts/check.sh --sanitize   with clang++, AddressSanitizer and
#                                 UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

preset=default
case $# in
  0) ;;
  1) [ "$1" = --sanitize ] || usage_error "unknown option '$1' (known: --sanitize)"
     preset=sanitize ;;
  *) usage_error "one option at most (--sanitize)" ;;
esac
if [ "$preset" = sanitize ]; then
  ensure_packages cmake make clang libgtest-dev
else
  ensure_packages cmake make g++ libgtest-dev
fi
# The C library's character maps, which the code page tables are checked
# against.
ensure_packages locales
# The DOS emulator and the assembler of the tests beside DOSBox.
ensure_packages --no-install-recommends dosbox nasm
# A FUSE view of a board, where the kernel makes no file without a name:
# the "." option's named temporary file is tested there.
ensure_packages --no-install-recommends bindfs
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(job_count)"
ctest --preset "$preset" -j "$(job_count)"
