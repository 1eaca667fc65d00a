#!/usr/bin/env bash
# Benchmark: kelpie against a floor program that does only the file work a
# run cannot avoid (bench/floor.cc). Builds both in Release, writes a board
# of 32767 users and measures, side by side:
#   (a) one run by user number with four phrases: kelpie 12 :1 :15 :23 =18 5
#   (b) one run by the name of the last user: kelpie "Caller 32767" :1
#   (c) a batch: a shell loop of 1000 runs, each setting a field of another user
#   (d) a run over every user: KELPIE_USERS='*' kelpie '*' =18 0, against the
#       floor's own loop over the users (the lock, the size check, the write,
#       the unlock and the line), and against 32767 runs of one user each
#       (the time of a run of (c), 32767 times)
# as medians of repeated runs, then system calls, instructions and peak
# memory per run, and the ratios product/floor.
#
#   bash bench/run.sh
#
# Environment: BENCH_BUILD (build directory, default build-bench), BENCH_ROUNDS
# (rounds of timing, default 5), BENCH_RUNS (runs of (a) and (b) per round,
# default 200), BENCH_LOOP_RUNS (runs of (c) per round, default 5),
# BENCH_SET_RUNS (runs of (d) per round, default 20),
# BENCH_CMAKE_ARGS (more configure arguments, e.g. "-DKELPIE_LINKING=dynamic"
# to compare linkings).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "bench/run.sh: takes no arguments (settings are environment variables)" >&2; exit 2; }
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
repo=$(pwd)

if [ "$(id -u)" -eq 0 ]; then
  ensure_packages cmake make g++ hyperfine strace valgrind time
else
  ensure_packages cmake make g++
fi
have() { command -v "$1" >/dev/null 2>&1; }

build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-200}
loop_runs=${BENCH_LOOP_RUNS:-5}
set_runs=${BENCH_SET_RUNS:-20}
rounds=${BENCH_ROUNDS:-5}
users=32767
small_users=3277
loop_count=1000

# shellcheck disable=SC2206
extra=(${BENCH_CMAKE_ARGS:-})

echo "== Building kelpie and the floor in $build (Release)"
cmake --preset bench -B "$build" "${extra[@]}" | grep 'kelpie linking' || true
cmake --build "$build" -j "$(job_count)" \
  --target kelpie kelpie_floor kelpie_maxrss make_sample_board >/dev/null
kelpie=$repo/$build/kelpie
floor=$repo/$build/bench/kelpie_floor
maxrss=$repo/$build/bench/kelpie_maxrss
out=$repo/$build/bench-results
rm -rf "$out"
mkdir -p "$out"

board=$repo/$build/bench-board
small=$repo/$build/bench-board-small
rm -rf "$board" "$small"
"$repo/$build/make_sample_board" "$board" "$users"
"$repo/$build/make_sample_board" "$small" "$small_users"
cd "$board"

a_args=(12 :1 :15 :23 "=18" 5)
b_args=("Caller $users" :1)
# Both programs get the same command line; the floor reads only the UID.
quote() { printf '%q ' "$@"; }
a_cmd_k="$kelpie $(quote "${a_args[@]}")"
a_cmd_f="$floor $(quote "${a_args[@]}")"
b_cmd_k="$kelpie $(quote "${b_args[@]}")"
b_cmd_f="$floor $(quote "${b_args[@]}")"
c_cmd_k="bash $repo/bench/loop.sh $kelpie $loop_count"
c_cmd_f="bash $repo/bench/loop.sh $floor $loop_count"
# (d) runs with KELPIE_USERS='*' in its environment only.
d_args=('*' "=18" 0)
d_cmd_k="$kelpie $(quote "${d_args[@]}")"
d_cmd_f="$floor $(quote "${d_args[@]}")"

# Check that both give the answers expected before timing anything.
check() {
  local want=$1
  shift
  local got
  got=$("$@" 2>/dev/null | head -n 1)
  if [ "$got" != "$want" ]; then
    echo "unexpected output of $*: '$got' (want '$want')" >&2
    exit 1
  fi
}
check "0 Caller 12" "$kelpie" "${a_args[@]}"
check "0 Caller 12" "$floor" "${a_args[@]}"
check "0 Caller $users" "$kelpie" "${b_args[@]}"
check "0 Caller $users" "$floor" "${b_args[@]}"
# check_set PROGRAM: every user's confirmation line, and nothing else.
check_set() {
  local got
  got=$(KELPIE_USERS='*' "$1" "${d_args[@]}" 2>/dev/null | sort | uniq -c | sed 's/^ *//')
  if [ "$got" != "$users 0 :User record field 18 successfully updated!" ]; then
    echo "unexpected output of $1 ${d_args[*]}: '$got'" >&2
    exit 1
  fi
}
check_set "$kelpie"
check_set "$floor"

# median LIST...: the median of numbers.
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.4f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# timed_once NAME WARMUP RUNS COMMAND...: one hyperfine run of the commands
# side by side (without a shell), or a plain loop where hyperfine is missing;
# prints their medians in milliseconds, one a line, in the order given.
timed_once() {
  local name=$1 warmup=$2 count=$3
  shift 3
  if have hyperfine; then
    hyperfine -N --warmup "$warmup" --runs "$count" --style none \
      --export-json "$out/$name.json" --export-csv "$out/$name.csv" "$@" \
      >/dev/null 2>>"$out/hyperfine.log"
    # Columns: command,mean,stddev,median,user,system,min,max (seconds).
    awk -F, 'NR > 1 { printf "%.4f\n", $(NF - 4) * 1000 }' "$out/$name.csv"
  else
    local cmd i t0 t1 times
    for cmd in "$@"; do
      for ((i = 0; i < warmup; i++)); do eval "$cmd" >/dev/null 2>&1; done
      times=()
      for ((i = 0; i < count; i++)); do
        t0=${EPOCHREALTIME/,/.}
        eval "$cmd" >/dev/null 2>&1
        t1=${EPOCHREALTIME/,/.}
        times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) * 1000 }')")
      done
      median "${times[@]}"
    done
  fi
}

# timed NAME WARMUP RUNS PRODUCT FLOOR: $rounds rounds of timed_once, the
# order of the two swapped every other round so that a burst of load on the
# machine does not fall on one side only; prints the median of each side's
# medians, product first.
timed() {
  local name=$1 warmup=$2 count=$3 product=$4 floor=$5 i
  local p=() f=() m
  for ((i = 1; i <= rounds; i++)); do
    if ((i % 2)); then
      mapfile -t m < <(timed_once "$name.$i" "$warmup" "$count" "$product" "$floor")
      p+=("${m[0]}") f+=("${m[1]}")
    else
      mapfile -t m < <(timed_once "$name.$i" "$warmup" "$count" "$floor" "$product")
      f+=("${m[0]}") p+=("${m[1]}")
    fi
  done
  median "${p[@]}"
  median "${f[@]}"
}

# System calls of one run, the program's execve and exit included.
syscalls() {
  local log=$out/strace.$1
  shift
  strace -f -o "$log" "$@" >/dev/null 2>&1
  grep -cvE '^[0-9]+ +(\+\+\+|---)' "$log"
}

# Instructions of one run, as callgrind counts them.
instructions() {
  local log=$out/callgrind.$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
    "$@" >/dev/null 2>&1
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$log" | head -n 1
}

# Peak resident memory in KiB, the median of five runs.
peak_kib() {
  local i
  for ((i = 0; i < 5; i++)); do
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f %M -o "$out/time.out" "$@" >/dev/null 2>&1
      tail -n 1 "$out/time.out"
    else
      "$maxrss" "$@" 2>/dev/null | tail -n 1
    fi
  done | sort -n | sed -n 3p
}

ratio() { awk -v p="$1" -v f="$2" 'BEGIN { if (f > 0) printf "%.2f", p / f; else print "-" }'; }

load() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
echo "== Load average before timing: $(load) (on $(job_count) cores; timings are only as quiet as the machine)"
echo "== Timing: medians of $rounds rounds, each the median of $runs runs of (a) and (b), $loop_runs of (c)"
mapfile -t a_ms < <(timed a 30 "$runs" "$a_cmd_k" "$a_cmd_f")
mapfile -t b_ms < <(timed b 30 "$runs" "$b_cmd_k" "$b_cmd_f")
mapfile -t c_ms < <(timed c 2 "$loop_runs" "$c_cmd_k" "$c_cmd_f")
mapfile -t d_ms < <(export KELPIE_USERS='*'; timed d 3 "$set_runs" "$d_cmd_k" "$d_cmd_f")

echo "== Load average after timing: $(load)"

rows=()
row() { rows+=("$(printf '%-38s %12s %12s %7s   %s' "$@")"); }
goal() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "MISSED") " (goal <= " g ")" }'; }

r=$(ratio "${a_ms[0]}" "${a_ms[1]}")
row "(a) by number, 4 phrases [ms]" "${a_ms[0]}" "${a_ms[1]}" "$r" "$(goal "$r" 1.25)"
r=$(ratio "${b_ms[0]}" "${b_ms[1]}")
row "(b) by name, last of $users [ms]" "${b_ms[0]}" "${b_ms[1]}" "$r" "$(goal "$r" 1.5)"
r=$(ratio "${c_ms[0]}" "${c_ms[1]}")
row "(c) loop of $loop_count runs [ms]" "${c_ms[0]}" "${c_ms[1]}" "$r" "$(goal "$r" 1.25)"

r=$(ratio "${d_ms[0]}" "${d_ms[1]}")
row "(d) every user, =18 0 [ms]" "${d_ms[0]}" "${d_ms[1]}" "$r" "$(goal "$r" 1.5)"
# 32767 runs of one user, each as long as a run of (c).
one_by_one=$(awk -v c="${c_ms[0]}" -v n=$loop_count -v u=$users 'BEGIN { printf "%.1f", c / n * u }')
speedup=$(awk -v o="$one_by_one" -v d="${d_ms[0]}" 'BEGIN { printf "%.0f", o / d }')
rows+=("$(printf '%-38s %12s %12s %7s   %s' "(d) against $users runs of one [ms]" "${d_ms[0]}" "$one_by_one" "1/$speedup" \
  "$(awk -v s="$speedup" 'BEGIN { print (s >= 100 ? "met" : "MISSED") " (goal: at least 100 times faster)" }')")")

if have strace; then
  sa_k=$(syscalls a.kelpie "$kelpie" "${a_args[@]}")
  sa_f=$(syscalls a.floor "$floor" "${a_args[@]}")
  sb_k=$(syscalls b.kelpie "$kelpie" "${b_args[@]}")
  sb_f=$(syscalls b.floor "$floor" "${b_args[@]}")
  row "(a) system calls per run" "$sa_k" "$sa_f" "$(ratio "$sa_k" "$sa_f")" \
    "$([ $((sa_k - sa_f)) -le 12 ] && echo met || echo MISSED) (goal: within 12, is +$((sa_k - sa_f)))"
  row "(b) system calls per run" "$sb_k" "$sb_f" "$(ratio "$sb_k" "$sb_f")" ""
  sbs_k=$(cd "$small" && syscalls b-small.kelpie "$kelpie" "Caller $small_users" :1)
  sbs_f=$(cd "$small" && syscalls b-small.floor "$floor" "Caller $small_users" :1)
  row "(b) system calls, $small_users users" "$sbs_k" "$sbs_f" "$(ratio "$sbs_k" "$sbs_f")" \
    "10x the index: $((sb_k - sbs_k)) more (one read per 3200 records)"
  sd_k=$(KELPIE_USERS='*' syscalls d.kelpie "$kelpie" "${d_args[@]}")
  sd_f=$(KELPIE_USERS='*' syscalls d.floor "$floor" "${d_args[@]}")
  row "(d) system calls per run" "$sd_k" "$sd_f" "$(ratio "$sd_k" "$sd_f")" \
    "$(awk -v k="$sd_k" -v f="$sd_f" -v u=$users 'BEGIN { printf "per user %.2f and %.2f", k / u, f / u }')"
else
  echo "(strace not installed: no system call counts)"
fi

if have valgrind; then
  ia_k=$(instructions a.kelpie "$kelpie" "${a_args[@]}")
  ia_f=$(instructions a.floor "$floor" "${a_args[@]}")
  ib_k=$(instructions b.kelpie "$kelpie" "${b_args[@]}")
  ib_f=$(instructions b.floor "$floor" "${b_args[@]}")
  ibs_k=$(cd "$small" && instructions b-small.kelpie "$kelpie" "Caller $small_users" :1)
  ibs_f=$(cd "$small" && instructions b-small.floor "$floor" "Caller $small_users" :1)
  row "(a) instructions per run" "$ia_k" "$ia_f" "$(ratio "$ia_k" "$ia_f")" ""
  row "(b) instructions per run" "$ib_k" "$ib_f" "$(ratio "$ib_k" "$ib_f")" ""
  row "(b) instructions, $small_users users" "$ibs_k" "$ibs_f" "$(ratio "$ibs_k" "$ibs_f")" ""
  per_k=$(awk -v a="$ib_k" -v b="$ibs_k" -v n=$((users - small_users)) 'BEGIN { printf "%.0f", (a - b) / n }')
  per_f=$(awk -v a="$ib_f" -v b="$ibs_f" -v n=$((users - small_users)) 'BEGIN { printf "%.0f", (a - b) / n }')
  row "(b) instructions per index record" "$per_k" "$per_f" "$(ratio "$per_k" "$per_f")" \
    "(difference between the two boards)"
else
  echo "(valgrind not installed: no instruction counts)"
fi

ma_k=$(peak_kib "$kelpie" "${a_args[@]}")
ma_f=$(peak_kib "$floor" "${a_args[@]}")
mb_k=$(peak_kib "$kelpie" "${b_args[@]}")
mb_f=$(peak_kib "$floor" "${b_args[@]}")
r=$(ratio "$ma_k" "$ma_f")
row "(a) peak memory [KiB]" "$ma_k" "$ma_f" "$r" "$(goal "$r" 1.5)"
r=$(ratio "$mb_k" "$mb_f")
row "(b) peak memory [KiB]" "$mb_k" "$mb_f" "$r" "$(goal "$r" 1.5)"
md_k=$(KELPIE_USERS='*' peak_kib "$kelpie" "${d_args[@]}")
md_f=$(KELPIE_USERS='*' peak_kib "$floor" "${d_args[@]}")
row "(d) peak memory [KiB]" "$md_k" "$md_f" "$(ratio "$md_k" "$md_f")" \
  "$(awk -v d="$md_k" -v b="$mb_k" 'BEGIN { print (d <= b * 1.05 ? "met" : "MISSED") " (goal: at most (b) + 5%, " b * 1.05 ")" }')"

echo
printf '%-38s %12s %12s %7s   %s\n' "" kelpie floor ratio goal
printf '%s\n' "${rows[@]}"
echo
echo "kelpie: $(stat -c %s "$kelpie") bytes, $(have file && file -b "$kelpie" | cut -d, -f1,5)"
echo "Details (hyperfine JSON, strace and callgrind logs): $out"
