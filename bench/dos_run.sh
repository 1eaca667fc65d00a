#!/usr/bin/env bash
# The DOS benchmark: KELPIE.EXE against a DOS floor program of ours
# (bench/dos/floor.asm: the same reads and one write, none of the program's
# code), side by side in one DOSBox session, and KELPIE.EXE's size and the
# memory it asks DOS for.
#
#   bash bench/dos_run.sh [KELPIE.EXE]
#
# Without an argument it builds build-dos/KELPIE.EXE (the "dos" preset). On
# a board of 32767 users, TIMEIT.COM (bench/dos/timeit.asm) runs
#   KELPIE 12 :1 :15 :23 =18 5     and     FLOOR 12
# in turn, and the floor padded with zeros to KELPIE.EXE's size (what loading
# the larger file costs), BENCH_ROUNDS rounds (5) of BENCH_RUNS runs each
# (2000; ten times as many of the floor, twice as many of the padded one),
# from a DOS-side loop, and reads the BIOS tick count (18.2 a second) around
# each round: a round takes some 50 ticks or more, so that one tick more or
# less moves a figure by 2% at most.
# The session is repeated for each CPU setting of DOSBox in BENCH_CPUS:
# "max" (the normal core as fast as the host allows: file operations count
# at their real cost), "dynamic" (the recompiling core, as fast as DOSBox
# gets) and "fixed" (10000 cycles a millisecond, about a fast 386: only the
# programs' own instructions count, since DOSBox does the DOS calls
# natively). The figures are the medians of the rounds, in milliseconds per
# run.
#
# Then, in each setting, the nightly event on a board of 3000 users: one run
# over every user, KELPIE * =18 0 with KELPIE_USERS=*, against a batch file
# of 3000 calls KELPIE n =18 1, one a user, which COMMAND.COM runs;
# BENCH_SET_ROUNDS rounds (3) of each, the median in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -le 1 ] || { echo "bench/dos_run.sh: takes KELPIE.EXE at most" >&2; exit 2; }
. scripts/lib.sh
repo=$(pwd)
ensure_packages cmake make g++ nasm
ensure_packages --no-install-recommends dosbox

if [ $# -eq 1 ]; then
  exe=$(realpath "$1")
else
  ensure_packages clang binutils lib32stdc++-12-dev libc6-dev-i386
  cmake --preset dos >/dev/null
  cmake --build --preset dos -j "$(job_count)" --target kelpie >/dev/null
  exe=$repo/build-dos/KELPIE.EXE
fi
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-2000}
floor_runs=$((runs * 10))
padded_runs=$((runs * 2))
cpus=${BENCH_CPUS:-max dynamic fixed}
users=32767
set_users=3000
set_rounds=${BENCH_SET_ROUNDS:-3}

build=build-dos-bench
cmake --preset demo -B "$build" >/dev/null
cmake --build "$build" -j "$(job_count)" --target make_sample_board >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/home"
"$build/make_sample_board" "$work/c" "$users" >/dev/null
cp "$exe" "$work/c/KELPIE.EXE"
nasm -f bin -o "$work/c/FLOOR.COM" bench/dos/floor.asm
nasm -f bin -o "$work/c/TIMEIT.COM" bench/dos/timeit.asm

# Size, and memory: the PSP, the image and the header's extra memory.
size=$(stat -c %s "$exe")
paragraphs=$(dos_paragraphs "$exe")
echo "KELPIE.EXE: $size bytes; it asks DOS for $((paragraphs * 16)) bytes" \
  "($((paragraphs * 16 / 1024)) KiB, the PSP included)"
nasm -f bin -DPAD_TO="$size" -o "$work/c/PADDED.COM" bench/dos/floor.asm

# The two programs' output, once, as a check that both do the work.
{
  printf '%s\r\n' '@echo off' 'KELPIE 12 :1 :15 :23 =18 5 > K.TXT' 'FLOOR 12 > F.TXT'
  for ((r = 1; r <= rounds; r++)); do
    printf '%s\r\n' "TIMEIT $runs C:\\KELPIE.EXE 12 :1 :15 :23 =18 5 >> T.TXT" \
      "TIMEIT $floor_runs C:\\FLOOR.COM 12 >> T.TXT" \
      "TIMEIT $padded_runs C:\\PADDED.COM 12 >> T.TXT"
  done
} >"$work/c/RUN.BAT"

conf() {  # conf CPU: the emulator's settings, nothing read from a home folder
  local core=normal cycles=max
  case $1 in
    dynamic) core=dynamic ;;
    fixed) cycles="fixed 10000" ;;
  esac
  printf '%s\n' '[sdl]' 'output=surface' '[dosbox]' 'memsize=16' '[cpu]' \
    "core=$core" "cycles=$cycles" '[mixer]' 'nosound=true' '[speaker]' \
    'pcspeaker=false' 'tandy=off' 'disney=false' '[sblaster]' 'sbtype=none' \
    'oplmode=none' '[gus]' 'gus=false' '[midi]' 'mpu401=none' \
    'mididevice=none' '[serial]' 'serial1=disabled' 'serial2=disabled' \
    '[dos]' 'xms=false' 'ems=false' 'umb=false' '[ipx]' 'ipx=false' '[autoexec]'
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '\n%-8s %12s %12s %7s %14s\n' "DOSBox" "KELPIE ms" "FLOOR ms" "ratio" \
  "PADDED ms"
for cpu in $cpus; do
  rm -f "$work/c/T.TXT" "$work/c/K.TXT" "$work/c/F.TXT"
  conf "$cpu" >"$work/dosbox.conf"
  (cd "$work" && HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 900 dosbox -conf "$work/dosbox.conf" -noconsole \
    -c "mount c \"$work/c\"" -c "c:" -c "CALL RUN" -c "exit" >"$work/dosbox.log" 2>&1) ||
    { echo "dos_run: DOSBox failed or timed out" >&2; exit 1; }
  grep -q '^0 Caller 12' "$work/c/K.TXT" && grep -q '^0 Caller 12' "$work/c/F.TXT" ||
    { echo "dos_run: a program did not show user 12" >&2; exit 1; }
  tr -d '\r' <"$work/c/T.TXT" >"$work/ticks"
  awk '$2 != 0 {bad = 1} END {exit bad}' "$work/ticks" ||
    { echo "dos_run: a timed run failed" >&2; exit 1; }
  k=$(awk 'NR % 3 == 1 {print $1}' "$work/ticks" | median)
  f=$(awk 'NR % 3 == 2 {print $1}' "$work/ticks" | median)
  p=$(awk 'NR % 3 == 0 {print $1}' "$work/ticks" | median)
  # A tick is 1/18.2065 s: milliseconds per run.
  awk -v k="$k" -v f="$f" -v p="$p" -v kr="$runs" -v fr="$floor_runs" \
    -v pr="$padded_runs" -v cpu="$cpu" 'BEGIN {
    tick = 1000 / 18.2065; km = k * tick / kr; fm = f * tick / fr
    pm = p * tick / pr
    printf "%-8s %12.3f %12.3f %7s %14.3f\n", cpu, km, fm,
      (fm > 0 ? sprintf("%.1f", km / fm) : "-"), pm
  }'
done

# The nightly event: one run over the set against a batch file of a call
# per user, on a board of its own.
mkdir -p "$work/s"
"$build/make_sample_board" "$work/s" "$set_users" >/dev/null
cp "$exe" "$work/s/KELPIE.EXE"
cp "$work/c/TIMEIT.COM" "$work/s/TIMEIT.COM"
for ((u = 1; u <= set_users; u++)); do
  printf 'KELPIE %d =18 1 > NUL\r\n' "$u"
done >"$work/s/BATCH.BAT"
{
  printf '%s\r\n' '@echo off' 'SET KELPIE_USERS=*' 'KELPIE * =18 0 > K.TXT' \
    'SET KELPIE_USERS='
  for ((r = 1; r <= set_rounds; r++)); do
    printf '%s\r\n' 'SET KELPIE_USERS=*' \
      'TIMEIT 1 C:\KELPIE.EXE * =18 0 >> T.TXT' 'SET KELPIE_USERS=' \
      'TIMEIT 1 Z:\COMMAND.COM /C C:\BATCH.BAT >> T.TXT'
  done
} >"$work/s/RUN.BAT"

printf '\n%-8s %22s %22s %9s\n' "DOSBox" "set of $set_users, ms" \
  "$set_users calls, ms" "speed-up"
for cpu in $cpus; do
  rm -f "$work/s/T.TXT" "$work/s/K.TXT"
  conf "$cpu" >"$work/dosbox.conf"
  (cd "$work" && HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 1800 dosbox -conf "$work/dosbox.conf" -noconsole \
    -c "mount c \"$work/s\"" -c "c:" -c "CALL RUN" -c "exit" >"$work/dosbox.log" 2>&1) ||
    { echo "dos_run: DOSBox failed or timed out" >&2; exit 1; }
  [ "$(grep -c '^0 :User record field 18 successfully updated!' "$work/s/K.TXT")" -eq "$set_users" ] ||
    { echo "dos_run: the set run did not change every user" >&2; exit 1; }
  # The batch ran last and set field 18 of every user to 1.
  ones=$(find "$work/s" -iname userfile.dat -exec od -An -v -tu1 -w1048 {} \; |
    awk '$336 == 1 && $337 == 0 {n++} END {print n + 0}')
  [ "$ones" -eq "$set_users" ] ||
    { echo "dos_run: the batch file changed $ones users, not $set_users" >&2; exit 1; }
  tr -d '\r' <"$work/s/T.TXT" >"$work/ticks"
  awk 'NR % 2 == 1 && $2 != 0 {bad = 1} END {exit bad}' "$work/ticks" ||
    { echo "dos_run: a timed set run failed" >&2; exit 1; }
  k=$(awk 'NR % 2 == 1 {print $1}' "$work/ticks" | median)
  b=$(awk 'NR % 2 == 0 {print $1}' "$work/ticks" | median)
  awk -v k="$k" -v b="$b" -v cpu="$cpu" 'BEGIN {
    tick = 1000 / 18.2065
    printf "%-8s %22.0f %22.0f %9s\n", cpu, k * tick, b * tick,
      (k > 0 ? sprintf("%.0f", b / k) : "-")
  }'
done
