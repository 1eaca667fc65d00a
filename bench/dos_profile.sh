#!/usr/bin/env bash
# Where a run of KELPIE.EXE spends its instructions: the benchmark's run
#   KELPIE 12 :1 :15 :23 =18 5
# on a board of 32767 users, counted once in a real-mode 386 over a small
# model of DOS (bench/dos/profile.py), beside the floor program's run, and
# split by function through KELPIE.ELF's symbols. The counts are what the
# runs cost under DOSBox's "cycles=fixed", less the loading and ending of a
# process that DOSBox adds to each (about 800 cycles).
#
#   bash bench/dos_profile.sh [TOP] [KELPIE ARGUMENT...]
#
# TOP (25) is how many functions to list; arguments after it replace the
# benchmark's. KELPIE_USERS, when set, is passed on to the run, so that a
# run over a set is counted too: KELPIE_USERS=1-300 bash bench/dos_profile.sh
# 25 '*' =18 0 (the model counts some half a million instructions a second,
# so a set of a few hundred users is enough). It builds build-dos/KELPIE.EXE
# (the "dos" preset) first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
top=${1:-25}
[ $# -gt 0 ] && shift
arguments=("$@")
[ ${#arguments[@]} -gt 0 ] || arguments=(12 :1 :15 :23 =18 5)
ensure_packages cmake make g++ nasm binutils python3-unicorn
ensure_packages clang lib32stdc++-12-dev libc6-dev-i386

cmake --preset dos >/dev/null
cmake --build --preset dos -j "$(job_count)" --target kelpie >/dev/null
build=build-dos-bench
cmake --preset demo -B "$build" >/dev/null
cmake --build "$build" -j "$(job_count)" --target make_sample_board >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_sample_board" "$work" 32767 >/dev/null
nasm -f bin -i asm/ -o "$work/FLOOR.COM" bench/dos/floor.asm

/usr/bin/python3 bench/dos/profile.py "$work" "$work/FLOOR.COM" "${arguments[0]}" |
  head -1
env=()
[ -z "${KELPIE_USERS:-}" ] || env=(--env "KELPIE_USERS=$KELPIE_USERS")
/usr/bin/python3 bench/dos/profile.py --symbols build-dos/KELPIE.ELF --top "$top" \
  "${env[@]}" "$work" build-dos/KELPIE.EXE "${arguments[@]}"
