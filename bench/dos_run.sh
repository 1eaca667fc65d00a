#!/usr/bin/env bash
# The DOS benchmark: KELPIE.EXE against a DOS floor program of ours
# (bench/dos/floor.asm: the same reads and one write, none of the program's
# code) and against the parent build (KELPIE.EXE built with the same preset
# from the commit before, see BENCH_BASE), side by side in one DOSBox
# session, and the sizes of both and the memory they ask DOS for. A figure
# of KELPIE.EXE's may grow by 5% at most against the parent build's; the
# table marks one that grew more. bench/BASELINE keeps earlier figures.
#
#   bash bench/dos_run.sh [KELPIE.EXE]
#
# Without an argument it builds build-dos/KELPIE.EXE (the "dos" preset). On
# a board of 32767 users, TIMEIT.COM (bench/dos/timeit.asm) runs
#   KELPIE 12 :1 :15 :23 =18 5     and     FLOOR 12
# in turn (and PARENT.EXE, the parent build, with KELPIE's arguments), and
# the floor padded with zeros to KELPIE.EXE's size (what loading
# the larger file costs), BENCH_ROUNDS rounds (5) of BENCH_RUNS runs each
# (2000; ten times as many of the floor, twice as many of the padded one),
# from a DOS-side loop, and reads the BIOS tick count (18.2 a second) around
# each round: a round takes some 50 ticks or more, so that one tick more or
# less moves a figure by 2% at most. KELPIE.EXE may be 52 KiB at most, the
# bound that scripts/dos_check.sh enforces.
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
# BENCH_SET_ROUNDS rounds (3) of each, the median in milliseconds; the
# parent build's run over the set is timed in the same rounds. A round
# times BENCH_SET_RUNS runs over the set (10) in one loop, long enough for
# the tick count to tell 5% apart, and the batch file once. The run over the
# set changes every user or none: it writes, syncs and deletes a journal,
# which a build before the journal did not, so its goal against the parent
# build is 1.5 times at most (BENCH_BASE names that build).
#
# Last, the memory a changing set run needs (bench/dos/leastmem.asm,
# LEASTMEM.COM): the least free conventional memory, in 16-byte steps, with
# which KELPIE * =18 0 ends with errorlevel 0, and the heap's peak and the
# stack's depth in that run (from the heap's bounds in KELPIE.ELF beside
# KELPIE.EXE), for that short line and for the longest line that the
# run takes through CMDLINE: =18 0 and then texts of 71 characters set
# (=13 ...), as many as still end with 0 with all memory free. The search
# runs on a board of BENCH_MEMORY_USERS users (30); the least memory found
# is then tried on the board of 3000 users, where it must end with 0 and
# 16 bytes less must not.
#
# BENCH_BASE names the parent build's commit: by default HEAD~1, or HEAD
# when the work tree has changes that are not committed; "none" for no
# parent build. It is unpacked into a temporary folder and built there.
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The parent build, from the tree of the commit BENCH_BASE names.
base_rev=${BENCH_BASE:-}
if [ -z "$base_rev" ]; then
  if git diff --quiet HEAD --; then base_rev=HEAD~1; else base_rev=HEAD; fi
fi
parent=
if [ "$base_rev" != none ]; then
  ensure_packages clang binutils lib32stdc++-12-dev libc6-dev-i386
  base_commit=$(git rev-parse --verify "$base_rev^{commit}")
  base_about=$(git log -1 --format='%h (%cs) %s' "$base_commit" | cut -c1-90)
  mkdir "$work/parent"
  git archive "$base_commit" | tar -x -C "$work/parent"
  echo "Parent build: $base_about"
  (cd "$work/parent" && cmake --preset dos >/dev/null &&
    cmake --build --preset dos -j "$(job_count)" --target kelpie >/dev/null)
  parent=$work/parent/build-dos/KELPIE.EXE
fi

rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-2000}
floor_runs=$((runs * 10))
padded_runs=$((runs * 2))
cpus=${BENCH_CPUS:-max dynamic fixed}
users=32767
set_users=3000
set_rounds=${BENCH_SET_ROUNDS:-3}
set_repeat=${BENCH_SET_RUNS:-10}

build=build-dos-bench
cmake --preset demo -B "$build" >/dev/null
cmake --build "$build" -j "$(job_count)" --target make_sample_board >/dev/null
mkdir -p "$work/c" "$work/home"
"$build/make_sample_board" "$work/c" "$users" >/dev/null
cp "$exe" "$work/c/KELPIE.EXE"
[ -z "$parent" ] || cp "$parent" "$work/c/PARENT.EXE"
nasm -f bin -i asm/ -o "$work/c/FLOOR.COM" bench/dos/floor.asm
nasm -f bin -i asm/ -o "$work/c/TIMEIT.COM" bench/dos/timeit.asm

# Size, and memory: the PSP, the image and the header's extra memory.
about_exe() {  # about_exe NAME EXE: its size and the memory it asks for
  local size paragraphs
  size=$(stat -c %s "$2")
  paragraphs=$(dos_paragraphs "$2")
  echo "$1: $size bytes ($( ((size <= dos_size_limit)) && echo met || echo MISSED)" \
    "the goal of $dos_size_limit at most); it asks DOS for $((paragraphs * 16))" \
    "bytes ($((paragraphs * 16 / 1024)) KiB, the PSP included)"
}
about_exe KELPIE.EXE "$exe"
[ -z "$parent" ] || about_exe "parent's KELPIE.EXE" "$parent"
size=$(stat -c %s "$exe")
nasm -f bin -i asm/ -DPAD_TO="$size" -o "$work/c/PADDED.COM" bench/dos/floor.asm

# The programs timed in each round, in this order: KELPIE, the parent
# build, the floor and the padded floor; every other round runs them in
# the reverse order, so that neither build always follows the same one.
timed_lines=("TIMEIT $runs C:\\KELPIE.EXE 12 :1 :15 :23 =18 5 >> T.TXT")
[ -z "$parent" ] || timed_lines+=("TIMEIT $runs C:\\PARENT.EXE 12 :1 :15 :23 =18 5 >> T.TXT")
timed_lines+=("TIMEIT $floor_runs C:\\FLOOR.COM 12 >> T.TXT"
  "TIMEIT $padded_runs C:\\PADDED.COM 12 >> T.TXT")
per_round=${#timed_lines[@]}

# The programs' output, once, as a check that each does the work.
{
  printf '%s\r\n' '@echo off' 'KELPIE 12 :1 :15 :23 =18 5 > K.TXT' 'FLOOR 12 > F.TXT'
  [ -z "$parent" ] || printf '%s\r\n' 'PARENT 12 :1 :15 :23 =18 5 > P.TXT'
  # A round of 20 runs each that is not counted: the first runs of a session
  # are slower (DOSBox and the host's caches warming up).
  printf '%s\r\n' "${timed_lines[@]}" | sed 's/^TIMEIT [0-9]*/TIMEIT 20/; s/>> T.TXT/> NUL/'
  for ((r = 1; r <= rounds; r++)); do
    if ((r % 2)); then
      printf '%s\r\n' "${timed_lines[@]}"
    else
      for ((i = per_round - 1; i >= 0; i--)); do printf '%s\r\n' "${timed_lines[i]}"; done
    fi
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

# dosbox_run CPU SECONDS DIR: DOSBox with the settings of CPU (conf) runs
# DIR's RUN.BAT on drive C; stops the script when DOSBox fails or takes
# longer than SECONDS.
dosbox_run() {
  conf "$1" >"$work/dosbox.conf"
  (cd "$work" && HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "$2" dosbox -conf "$work/dosbox.conf" -noconsole \
    -c "mount c \"$3\"" -c "c:" -c "CALL RUN" -c "exit" >"$work/dosbox.log" 2>&1) ||
    fail "DOSBox failed or timed out"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# ticks_of INDEX: the median of the ticks of the INDEXth program of a round,
# in a T.TXT of per_round lines a round whose first span lines are reversed
# in every other round.
ticks_of() {
  awk -v n="$per_round" -v s="$span" -v i="$1" '{
    r = int((NR - 1) / n); pos = (NR - 1) % n + 1
    if (r % 2 == 1 && pos <= s) pos = s + 1 - pos
    if (pos == i) print $1
  }' "$work/ticks" | median
}
# against_parent K P [GOAL]: the ratio of KELPIE's figure to the parent's,
# and whether it is GOAL times the parent's at most (1.05: within 5%).
against_parent() {
  if [ -z "$parent" ]; then
    echo "- -"
  else
    awk -v k="$1" -v p="$2" -v g="${3:-1.05}" 'BEGIN {
      if (p <= 0) { print "- -"; exit }
      printf "%.2f %s\n", k / p, (k <= p * g ? "met" : "MISSED")
    }'
  fi
}

span=$per_round
[ -z "$parent" ] || echo "parent: $base_about"
printf '\n%-8s %11s %11s %6s %-6s %11s %6s %-7s %11s\n' "DOSBox" "KELPIE ms" \
  "parent ms" "k/p" "<=5%" "FLOOR ms" "k/f" "<=2" "PADDED ms"
for cpu in $cpus; do
  rm -f "$work/c/T.TXT" "$work/c/K.TXT" "$work/c/F.TXT" "$work/c/P.TXT"
  dosbox_run "$cpu" 1200 "$work/c"
  grep -q '^0 Caller 12' "$work/c/K.TXT" && grep -q '^0 Caller 12' "$work/c/F.TXT" &&
    { [ -z "$parent" ] || grep -q '^0 Caller 12' "$work/c/P.TXT"; } ||
    fail "a program did not show user 12"
  tr -d '\r' <"$work/c/T.TXT" >"$work/ticks"
  awk '$2 != 0 {bad = 1} END {exit bad}' "$work/ticks" ||
    fail "a timed run failed"
  k=$(ticks_of 1)
  p=0
  [ -z "$parent" ] || p=$(ticks_of 2)
  f=$(ticks_of $((per_round - 1)))
  d=$(ticks_of "$per_round")
  # A tick is 1/18.2065 s: milliseconds per run.
  read -r km pm fm dm <<<"$(awk -v k="$k" -v p="$p" -v f="$f" -v d="$d" \
    -v kr="$runs" -v fr="$floor_runs" -v dr="$padded_runs" 'BEGIN {
    tick = 1000 / 18.2065
    printf "%.3f %.3f %.3f %.3f\n", k * tick / kr, p * tick / kr, f * tick / fr, d * tick / dr
  }')"
  [ -n "$parent" ] || pm=-
  read -r kp kp_goal <<<"$(against_parent "$km" "$pm")"
  awk -v cpu="$cpu" -v km="$km" -v pm="$pm" -v kp="$kp" -v g="$kp_goal" \
    -v fm="$fm" -v dm="$dm" 'BEGIN {
    r = (fm > 0 ? km / fm : 0)
    printf "%-8s %11s %11s %6s %-6s %11s %6s %-7s %11s\n", cpu, km, pm, kp, g,
      fm, (fm > 0 ? sprintf("%.1f", r) : "-"), (r <= 2 ? "met" : "MISSED"), dm
  }'
done
[ -z "$parent" ] || case " $cpus " in *" max "* | *" dynamic "*)
  echo "(With cycles=max DOSBox sets its speed by the host's load as it runs, so those"
  echo "rows move by more than 5% between runs on a busy machine; cycles=fixed counts"
  echo "the programs' own instructions and tells 5% apart.)" ;;
esac

# The nightly event: one run over the set against a batch file of a call
# per user, on a board of its own.
mkdir -p "$work/s"
"$build/make_sample_board" "$work/s" "$set_users" >/dev/null
cp "$exe" "$work/s/KELPIE.EXE"
[ -z "$parent" ] || cp "$parent" "$work/s/PARENT.EXE"
cp "$work/c/TIMEIT.COM" "$work/s/TIMEIT.COM"
for ((u = 1; u <= set_users; u++)); do
  printf 'KELPIE %d =18 1 > NUL\r\n' "$u"
done >"$work/s/BATCH.BAT"
# Each round: KELPIE over the set and the parent build over the set (in
# the reverse order every other round), then the batch, which runs last so
# that it leaves field 18 of every user at 1.
set_runs=("TIMEIT $set_repeat C:\\KELPIE.EXE * =18 0 >> T.TXT")
[ -z "$parent" ] || set_runs+=("TIMEIT $set_repeat C:\\PARENT.EXE * =18 0 >> T.TXT")
span=${#set_runs[@]}
per_round=$((span + 1))
{
  printf '%s\r\n' '@echo off' 'SET KELPIE_USERS=*' 'KELPIE * =18 0 > K.TXT' \
    'SET KELPIE_USERS='
  for ((r = 1; r <= set_rounds; r++)); do
    printf '%s\r\n' 'SET KELPIE_USERS=*'
    if ((r % 2)); then
      printf '%s\r\n' "${set_runs[@]}"
    else
      for ((i = span - 1; i >= 0; i--)); do printf '%s\r\n' "${set_runs[i]}"; done
    fi
    printf '%s\r\n' 'SET KELPIE_USERS=' 'TIMEIT 1 Z:\COMMAND.COM /C C:\BATCH.BAT >> T.TXT'
  done
} >"$work/s/RUN.BAT"

printf '\n%-8s %14s %14s %6s %-6s %16s %9s\n' "DOSBox" "set of $set_users" \
  "parent's set" "k/p" "<=1.5" "$set_users calls" "speed-up"
for cpu in $cpus; do
  rm -f "$work/s/T.TXT" "$work/s/K.TXT"
  dosbox_run "$cpu" 2400 "$work/s"
  [ "$(grep -c '^0 :User record field 18 successfully updated!' "$work/s/K.TXT")" -eq "$set_users" ] ||
    fail "the set run did not change every user"
  # The batch ran last and set field 18 of every user to 1.
  ones=$(find "$work/s" -iname userfile.dat -exec od -An -v -tu1 -w1048 {} \; |
    awk '$336 == 1 && $337 == 0 {n++} END {print n + 0}')
  [ "$ones" -eq "$set_users" ] ||
    fail "the batch file changed $ones users, not $set_users"
  tr -d '\r' <"$work/s/T.TXT" >"$work/ticks"
  awk -v n="$per_round" 'NR % n != 0 && $2 != 0 {bad = 1} END {exit bad}' "$work/ticks" ||
    fail "a timed set run failed"
  k=$(ticks_of 1)
  p=0
  [ -z "$parent" ] || p=$(ticks_of 2)
  b=$(ticks_of "$per_round")
  read -r km pm bm <<<"$(awk -v k="$k" -v p="$p" -v b="$b" -v r="$set_repeat" 'BEGIN {
    tick = 1000 / 18.2065
    printf "%.0f %.0f %.0f\n", k * tick / r, p * tick / r, b * tick
  }')"
  [ -n "$parent" ] || pm=-
  read -r kp kp_goal <<<"$(against_parent "$km" "$pm" 1.5)"
  printf '%-8s %14s %14s %6s %-6s %16s %9s\n' "$cpu" "$km" "$pm" "$kp" \
    "$kp_goal" "$bm" "$(awk -v k="$km" -v b="$bm" 'BEGIN { print (k > 0 ? sprintf("%.0f", b / k) : "-") }')"
done

# The memory a changing set run needs: LEASTMEM.COM on a board of its own,
# in DOSBox's normal core (its memory is DOSBox's own DOS's).
elf=${exe%.*}.ELF
if [ ! -f "$elf" ]; then
  echo
  echo "No $elf beside KELPIE.EXE: the heap's bounds are unknown, so the memory is not measured."
  exit 0
fi
heap_start=$((0x$(nm "$elf" | awk '$3 == "__heap_start" {print $1}')))
heap_end=$((0x$(nm "$elf" | awk '$3 == "__heap_end" {print $1}')))
mem_users=${BENCH_MEMORY_USERS:-30}
mkdir -p "$work/m"
"$build/make_sample_board" "$work/m" "$mem_users" >/dev/null
nasm -f bin -i asm/ -o "$work/LEASTMEM.COM" bench/dos/leastmem.asm
cp "$exe" "$work/m/KELPIE.EXE"
cp "$work/LEASTMEM.COM" "$work/m/"
cp "$work/LEASTMEM.COM" "$work/s/"
# mem_line K: the run's command line after the program's name: =18 0 and K
# texts set.
mem_line() {
  local line=" * =18 0" i
  for ((i = 0; i < $1; i++)); do
    line+=" =13 T$(printf %02d "$i")$(printf 'x%.0s' {1..68})"
  done
  printf '%s' "$line"
}
# least_memory DIR LOW HIGH LINE: LEASTMEM.COM's figures for the run over
# every user of the board in DIR with the command line LINE, from LOW to
# HIGH paragraphs: "least heap stack" (least 0: none).
least_memory() {
  local dir=$1 line=$4
  {
    printf 'C:\\KELPIE.EXE\0%s\0KELPIE_USERS=*\0' "${line:0:126}"
    ((${#line} < 126)) || printf 'CMDLINE=C:\\KELPIE.EXE%s\0' "$line"
    printf '\0'
  } >"$dir/REQ.BIN"
  printf '%s\r\n' '@echo off' \
    "LEASTMEM $2 $3 $heap_start $heap_end REQ.BIN MEM.TXT > NUL" >"$dir/RUN.BAT"
  rm -f "$dir/MEM.TXT"
  dosbox_run max 1200 "$dir"
  tr -d '\r' <"$dir/MEM.TXT" | awk '$1 == "LEAST" {l = $2} $1 == "HEAP" {h = $2}
    $1 == "STACK" {s = $2} END {if (l == "") exit 1; print l, h, s}' ||
    fail "LEASTMEM.COM gave no figures"
}
# The longest line: the most texts with which the run still ends with 0.
fits() {
  local figures
  figures=$(least_memory "$work/m" 65535 65535 "$(mem_line "$1")") || exit 1
  [ "${figures%% *}" != 0 ]
}
lo=0 hi=16
while fits "$hi"; do lo=$hi; hi=$((hi * 2)); done
while ((hi - lo > 1)); do
  mid=$(((lo + hi) / 2))
  if fits "$mid"; then lo=$mid; else hi=$mid; fi
done
longest=$lo
printf '\n%s\n' "The memory of KELPIE * =18 0 over every user, KELPIE_USERS=* (a heap of $((heap_end - heap_start)) bytes and a stack of $((0xFFF0 - heap_end))):"
printf '%-34s %6s %18s %11s %13s\n' "command line" "bytes" "least free memory" "heap's peak" "stack's depth"
for k in 0 "$longest"; do
  line=$(mem_line "$k")
  figures=$(least_memory "$work/m" 4096 65535 "$line")
  read -r least heap stack <<<"$figures"
  if ((k == 0)); then what="=18 0"; else what="=18 0 and $k texts, in CMDLINE"; fi
  printf '%-34s %6s %18s %11s %13s\n' "$what" "${#line}" "$((least * 16))" "$heap" "$stack"
done
# The least memory of the longest line, on the board of 3000 users: it ends
# with 0 there, and 16 bytes less does not.
figures=$(least_memory "$work/s" "$least" "$least" "$line")
big=${figures%% *}
figures=$(least_memory "$work/s" "$((least - 1))" "$((least - 1))" "$line")
less=${figures%% *}
if [ "$big" = "$least" ] && [ "$less" = 0 ]; then
  echo "On the board of $set_users users the longest line ends with 0 in $((least * 16)) bytes, and not in 16 fewer."
else
  fail "on the board of $set_users users the least memory differs (ran: $big, 16 bytes less: $less)"
fi
