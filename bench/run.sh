#!/usr/bin/env bash
# Benchmark: kelpie against a floor program that does only the file work a
# run cannot avoid (bench/floor.cc). Builds both in Release, writes a board
# of 32767 users and measures, side by side:
#   (a) one run by user number with four phrases: kelpie 12 :1 :15 :23 =18 5
#   (b) one run by the name of the last user: kelpie "Caller 32767" :1
#   (c) a batch: a shell loop of 1000 runs, each setting a field of another user
#   (d) a run over every user: KELPIE_USERS='*' kelpie '*' =18 0, against the
#       floor's own run over the users, which does the same journal work in
#       the same folder (the guard; the fields read and the journal written,
#       synced and renamed; per user the lock, the size check, the field
#       checked, the write, the unlock and the line; the data file synced,
#       the journal made invalid and deleted); then both again with their
#       syncs made to do nothing (bench/nosync.cc), against 32767 runs of
#       one user each (which never sync: the time of a run of (c), 32767
#       times), and under the same filter with the syncs let through (the
#       filter's own cost); the syncs' time as perf trace sums it, or where
#       perf cannot trace, the filter's runs with the syncs less without
# as medians of repeated runs, then system calls, instructions and peak
# memory per run, and the ratios product/floor. The parent build, kelpie
# built with the same preset from the commit before (see BENCH_BASE), is
# timed and counted in the same rounds beside them, so that the figures say
# whether a change made kelpie slower or larger: within 5% is the goal.
# bench/BASELINE keeps the figures of earlier runs.
#
#   bash bench/run.sh
#
# Environment: BENCH_BUILD (build directory, default build-bench), BENCH_ROUNDS
# (rounds of timing, default 5), BENCH_RUNS (runs of (a) and (b) per round,
# default 200), BENCH_LOOP_RUNS (runs of (c) per round, default 5),
# BENCH_SET_RUNS (runs of (d) per round, default 20),
# BENCH_CMAKE_ARGS (more configure arguments, e.g. "-DKELPIE_LINKING=dynamic"
# to compare linkings; both builds get them), BENCH_BASE (the commit of the
# parent build: by default HEAD~1, or HEAD when the work tree has changes
# that are not committed, so that the figures compare the tree with what it
# started from; "none" for no parent build).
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
  --target kelpie kelpie_floor kelpie_maxrss kelpie_nosync make_sample_board >/dev/null
kelpie=$repo/$build/kelpie

# The parent build: the tree of the commit BENCH_BASE names, unpacked into a
# temporary folder and built with the same preset and arguments.
base_rev=${BENCH_BASE:-}
if [ -z "$base_rev" ]; then
  if git diff --quiet HEAD --; then base_rev=HEAD~1; else base_rev=HEAD; fi
fi
parent=
if [ "$base_rev" != none ]; then
  base_commit=$(git rev-parse --verify "$base_rev^{commit}")
  base_tree=$(mktemp -d "${TMPDIR:-/tmp}/kelpie-bench-parent.XXXXXX")
  trap 'rm -rf "$base_tree"' EXIT
  git archive "$base_commit" | tar -x -C "$base_tree"
  echo "== Building the parent build from $(git log -1 --format='%h (%cs) %s' "$base_commit" | cut -c1-100)"
  (cd "$base_tree" && cmake --preset bench -B build "${extra[@]}" >/dev/null &&
    cmake --build build -j "$(job_count)" --target kelpie >/dev/null)
  parent=$base_tree/build/kelpie
fi
floor=$repo/$build/bench/kelpie_floor
maxrss=$repo/$build/bench/kelpie_maxrss
nosync=$repo/$build/bench/kelpie_nosync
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
# The same with every sync answered at once, and under the same filter
# with the syncs made.
d_cmd_kn="$nosync $d_cmd_k"
d_cmd_fn="$nosync $d_cmd_f"
d_cmd_ks="$nosync --pass $d_cmd_k"
d_cmd_fs="$nosync --pass $d_cmd_f"
# The parent build's commands, the same as kelpie's.
a_cmd_p='' b_cmd_p='' c_cmd_p='' d_cmd_p='' d_cmd_pn='' d_cmd_ps=''
if [ -n "$parent" ]; then
  a_cmd_p="$parent $(quote "${a_args[@]}")"
  b_cmd_p="$parent $(quote "${b_args[@]}")"
  c_cmd_p="bash $repo/bench/loop.sh $parent $loop_count"
  d_cmd_p="$parent $(quote "${d_args[@]}")"
  d_cmd_pn="$nosync $d_cmd_p"
  d_cmd_ps="$nosync --pass $d_cmd_p"
fi

# Check that both give the answers expected before timing anything.
check() {
  local want=$1
  shift
  local got
  got=$("$@" 2>/dev/null | head -n 1)
  if [ "$got" != "$want" ]; then
    fail "unexpected output of $*: '$got' (want '$want')"
  fi
}
check "0 Caller 12" "$kelpie" "${a_args[@]}"
check "0 Caller 12" "$floor" "${a_args[@]}"
check "0 Caller $users" "$kelpie" "${b_args[@]}"
check "0 Caller $users" "$floor" "${b_args[@]}"
# check_set [WRAPPER] PROGRAM: every user's confirmation line and nothing
# else, exit status 0, and no journal left beside USERFILE.DAT.
check_set() {
  local got left
  got=$(KELPIE_USERS='*' "$@" "${d_args[@]}" 2>/dev/null | sort | uniq -c | sed 's/^ *//'
    echo "exit ${PIPESTATUS[0]}")
  left=$(ls "$board/DATA" | grep -v '^USERFILE\.\(DAT\|IDX\)$' || true)
  if [ "$got" != "$users 0 :User record field 18 successfully updated!"$'\n'"exit 0" ] ||
    [ -n "$left" ]; then
    fail "unexpected outcome of $* ${d_args[*]}: '$got', files left: '$left'"
  fi
}
check_set "$kelpie"
check_set "$floor"
check_set "$nosync" "$kelpie"
check_set "$nosync" "$floor"
check_set "$nosync" --pass "$kelpie"
if [ -n "$parent" ]; then
  check "0 Caller 12" "$parent" "${a_args[@]}"
  check "0 Caller $users" "$parent" "${b_args[@]}"
  check_set "$parent"
  check_set "$nosync" "$parent"
fi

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

# timed NAME WARMUP RUNS COMMAND...: $rounds rounds of timed_once, the
# order of the commands reversed every other round so that a burst of load
# on the machine does not fall on one side only; prints the median of each
# command's medians, one a line, in the order given.
timed() {
  local name=$1 warmup=$2 count=$3 i k
  shift 3
  local cmds=("$@") order run m
  local n=${#cmds[@]}
  for ((k = 0; k < n; k++)); do : >"$out/$name.side$k"; done
  for ((i = 1; i <= rounds; i++)); do
    order=() run=()
    for ((k = 0; k < n; k++)); do
      if ((i % 2)); then order+=("$k"); else order+=("$((n - 1 - k))"); fi
      run+=("${cmds[${order[k]}]}")
    done
    mapfile -t m < <(timed_once "$name.$i" "$warmup" "$count" "${run[@]}")
    for ((k = 0; k < n; k++)); do echo "${m[k]}" >>"$out/$name.side${order[k]}"; done
  done
  for ((k = 0; k < n; k++)); do
    mapfile -t m <"$out/$name.side$k"
    median "${m[@]}"
  done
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

# Milliseconds that one run spends in its syncs, as perf trace sums them
# (the kernel's times of each call's entry and exit), the median of five
# runs; fails where perf cannot trace.
sync_time() {
  local i t
  for ((i = 0; i < 5; i++)); do
    perf trace -s -e fsync,fdatasync,syncfs,sync,sync_file_range -o "$out/perf-trace.log" \
      "$@" >/dev/null 2>&1 || return 1
    t=$(awk '$1 ~ /^(fsync|fdatasync|syncfs|sync|sync_file_range)$/ && $2 ~ /^[0-9]+$/ { s += $4 }
      END { printf "%.4f", s }' "$out/perf-trace.log")
    echo "$t"
  done | sort -g | sed -n 3p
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
echo "== Timing: medians of $rounds rounds, each the median of $runs runs of (a) and (b), $loop_runs of (c), $set_runs of (d)"
# Each timing's medians: kelpie, the floor, and the parent build when there
# is one.
mapfile -t a_ms < <(timed a 30 "$runs" "$a_cmd_k" "$a_cmd_f" ${parent:+"$a_cmd_p"})
mapfile -t b_ms < <(timed b 30 "$runs" "$b_cmd_k" "$b_cmd_f" ${parent:+"$b_cmd_p"})
mapfile -t c_ms < <(timed c 2 "$loop_runs" "$c_cmd_k" "$c_cmd_f" ${parent:+"$c_cmd_p"})
# (d): kelpie and the floor, as they are, without their syncs, and with
# them under the same filter; then the parent build the same three ways.
mapfile -t d_ms < <(export KELPIE_USERS='*'; timed d 3 "$set_runs" "$d_cmd_k" "$d_cmd_f" \
  "$d_cmd_kn" "$d_cmd_fn" "$d_cmd_ks" "$d_cmd_fs" \
  ${parent:+"$d_cmd_p"} ${parent:+"$d_cmd_pn"} ${parent:+"$d_cmd_ps"})

echo "== Load average after timing: $(load)"

# A figure of kelpie's that may grow by 5% at most against the parent build.
parent_goal=1.05
rows=()
line() { printf '%-38s %12s %12s %7s %-6s %12s %7s   %s' "$@"; }
# row LABEL KELPIE PARENT FLOOR NOTE: a figure, its ratios to the parent
# build and to the floor, and whether it met the parent build's goal;
# plain_row the same without that goal (system calls are counted, not
# held to 5%).
plain_row() {
  local kp=- mark=-
  [ "$3" = - ] || kp=$(ratio "$2" "$3")
  [ "$#" -lt 6 ] || [ "$3" = - ] || mark=$(awk -v r="$kp" -v g="$parent_goal" 'BEGIN { print (r <= g ? "met" : "MISSED") }')
  rows+=("$(line "$1" "$2" "$3" "$kp" "$mark" "$4" "$(ratio "$2" "$4")" "$5")")
}
row() { plain_row "$@" goal; }
goal() { awk -v r="$(ratio "$1" "$2")" -v g="$3" 'BEGIN { print (r <= g ? "met" : "MISSED") " (goal <= " g ")" }'; }
# of_parent VALUE: VALUE where there is a parent build, "-" where not.
of_parent() { if [ -n "$parent" ]; then echo "$1"; else echo -; fi; }

row "(a) by number, 4 phrases [ms]" "${a_ms[0]}" "$(of_parent "${a_ms[2]:-}")" "${a_ms[1]}" "$(goal "${a_ms[0]}" "${a_ms[1]}" 1.25)"
row "(b) by name, last of $users [ms]" "${b_ms[0]}" "$(of_parent "${b_ms[2]:-}")" "${b_ms[1]}" "$(goal "${b_ms[0]}" "${b_ms[1]}" 1.5)"
row "(c) loop of $loop_count runs [ms]" "${c_ms[0]}" "$(of_parent "${c_ms[2]:-}")" "${c_ms[1]}" "$(goal "${c_ms[0]}" "${c_ms[1]}" 1.25)"
row "(d) every user, =18 0 [ms]" "${d_ms[0]}" "$(of_parent "${d_ms[6]:-}")" "${d_ms[1]}" "$(goal "${d_ms[0]}" "${d_ms[1]}" 1.5)"
less() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }
# The syncs' own time: as the kernel times them (perf trace, which stops no
# call), or else a run under the filter less the same run with its syncs
# answered by the filter.
sync_ms=() sync_how="perf trace"
# kelpie's figure tells too whether perf can trace here.
if have perf && kelpie_sync_ms=$(KELPIE_USERS='*' sync_time "$kelpie" "${d_args[@]}"); then
  sync_ms=("$kelpie_sync_ms")
  for prog in "$parent" "$floor"; do
    if [ -n "$prog" ]; then sync_ms+=("$(KELPIE_USERS='*' sync_time "$prog" "${d_args[@]}")"); else sync_ms+=(-); fi
  done
else
  sync_how="the filter's runs, with them less without"
  sync_ms=("$(less "${d_ms[4]}" "${d_ms[2]}")" - "$(less "${d_ms[5]}" "${d_ms[3]}")")
  [ -z "$parent" ] || sync_ms[1]=$(less "${d_ms[8]}" "${d_ms[7]}")
fi
plain_row "(d) its syncs [ms]" "${sync_ms[0]}" "${sync_ms[1]}" "${sync_ms[2]}" "as $sync_how times them"
row "(d) without its syncs [ms]" "${d_ms[2]}" "$(of_parent "${d_ms[7]:-}")" "${d_ms[3]}" \
  "each sync answered at once by the filter"
filter_cost() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f%%", (a / b - 1) * 100 }'; }
parent_cost=
[ -z "$parent" ] || parent_cost=", the parent build's $(filter_cost "${d_ms[8]}" "${d_ms[6]}")"
row "(d) under the filter, syncs made [ms]" "${d_ms[4]}" "$(of_parent "${d_ms[8]:-}")" "${d_ms[5]}" \
  "the filter's own cost: kelpie's (d) $(filter_cost "${d_ms[4]}" "${d_ms[0]}")$parent_cost"
# 32767 runs of one user, each as long as a run of (c); none of them syncs.
one_by_one=$(awk -v c="${c_ms[0]}" -v n=$loop_count -v u=$users 'BEGIN { printf "%.1f", c / n * u }')
speedup() { awk -v o="$one_by_one" -v d="$1" 'BEGIN { printf "%.0f", o / d }'; }
speedup_n=$(speedup "${d_ms[2]}")
less_syncs=-
[ "${sync_ms[0]}" = - ] || less_syncs="1/$(speedup "$(less "${d_ms[0]}" "${sync_ms[0]}")")"
rows+=("$(line "(d) without syncs against $users runs" "${d_ms[2]}" - - - "$one_by_one" "1/$speedup_n" \
  "$(awk -v s="$speedup_n" 'BEGIN { print (s >= 100 ? "met" : "MISSED") " (goal: at least 100 times faster)" }') (floor column: (c)'s run, $users times; (d) with its syncs 1/$(speedup "${d_ms[0]}"), (d) less its syncs $less_syncs)")")

if have strace; then
  sa_k=$(syscalls a.kelpie "$kelpie" "${a_args[@]}")
  sa_f=$(syscalls a.floor "$floor" "${a_args[@]}")
  sb_k=$(syscalls b.kelpie "$kelpie" "${b_args[@]}")
  sb_f=$(syscalls b.floor "$floor" "${b_args[@]}")
  sa_p=- sb_p=- sbs_p=- sd_p=-
  if [ -n "$parent" ]; then
    sa_p=$(syscalls a.parent "$parent" "${a_args[@]}")
    sb_p=$(syscalls b.parent "$parent" "${b_args[@]}")
    sbs_p=$(cd "$small" && syscalls b-small.parent "$parent" "Caller $small_users" :1)
    sd_p=$(KELPIE_USERS='*' syscalls d.parent "$parent" "${d_args[@]}")
  fi
  # The calls that the floor does not make: the check that USERFILE.DAT is a
  # regular file, the record's lock, the file-size limit, the signal mask,
  # the two streams' fstat and the fcntl F_GETFD that asks whether standard
  # output was open at the start (so that lost result lines are reported),
  # and those of a change: the guard taken and released, and the journal
  # looked for by its name. Against the parent build a change may make the
  # last three more, a show one (the journal looked for).
  # within GOT BASE MOST: whether GOT is at most MOST above BASE.
  within() { if [ $(($1 - $2)) -le "$3" ]; then echo met; else echo MISSED; fi; }
  of_parent_goal() {
    [ "$2" != - ] || return 0
    echo "; $(within "$1" "$2" "$3") (goal: within $3 of the parent, is +$(($1 - $2)))"
  }
  plain_row "(a) system calls per run" "$sa_k" "$sa_p" "$sa_f" \
    "$(within "$sa_k" "$sa_f" 16) (goal: within 16, is +$((sa_k - sa_f)))$(of_parent_goal "$sa_k" "$sa_p" 3)"
  plain_row "(b) system calls per run" "$sb_k" "$sb_p" "$sb_f" \
    "$(of_parent_goal "$sb_k" "$sb_p" 1 | cut -c3-)"
  sbs_k=$(cd "$small" && syscalls b-small.kelpie "$kelpie" "Caller $small_users" :1)
  sbs_f=$(cd "$small" && syscalls b-small.floor "$floor" "Caller $small_users" :1)
  plain_row "(b) system calls, $small_users users" "$sbs_k" "$sbs_p" "$sbs_f" \
    "10x the index: $((sb_k - sbs_k)) more (one read per 3200 records)"
  sd_k=$(KELPIE_USERS='*' syscalls d.kelpie "$kelpie" "${d_args[@]}")
  sd_f=$(KELPIE_USERS='*' syscalls d.floor "$floor" "${d_args[@]}")
  plain_row "(d) system calls per run" "$sd_k" "$sd_p" "$sd_f" \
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
  ia_p=- ib_p=- ibs_p=- per_p=-
  if [ -n "$parent" ]; then
    ia_p=$(instructions a.parent "$parent" "${a_args[@]}")
    ib_p=$(instructions b.parent "$parent" "${b_args[@]}")
    ibs_p=$(cd "$small" && instructions b-small.parent "$parent" "Caller $small_users" :1)
  fi
  per_record() { awk -v a="$1" -v b="$2" -v n=$((users - small_users)) 'BEGIN { printf "%.0f", (a - b) / n }'; }
  per_k=$(per_record "$ib_k" "$ibs_k")
  per_f=$(per_record "$ib_f" "$ibs_f")
  [ -z "$parent" ] || per_p=$(per_record "$ib_p" "$ibs_p")
  row "(a) instructions per run" "$ia_k" "$ia_p" "$ia_f" ""
  row "(b) instructions per run" "$ib_k" "$ib_p" "$ib_f" ""
  row "(b) instructions, $small_users users" "$ibs_k" "$ibs_p" "$ibs_f" ""
  row "(b) instructions per index record" "$per_k" "$per_p" "$per_f" \
    "(difference between the two boards)"
else
  echo "(valgrind not installed: no instruction counts)"
fi

ma_k=$(peak_kib "$kelpie" "${a_args[@]}")
ma_f=$(peak_kib "$floor" "${a_args[@]}")
mb_k=$(peak_kib "$kelpie" "${b_args[@]}")
mb_f=$(peak_kib "$floor" "${b_args[@]}")
md_k=$(KELPIE_USERS='*' peak_kib "$kelpie" "${d_args[@]}")
md_f=$(KELPIE_USERS='*' peak_kib "$floor" "${d_args[@]}")
ma_p=- mb_p=- md_p=-
if [ -n "$parent" ]; then
  ma_p=$(peak_kib "$parent" "${a_args[@]}")
  mb_p=$(peak_kib "$parent" "${b_args[@]}")
  md_p=$(KELPIE_USERS='*' peak_kib "$parent" "${d_args[@]}")
fi
row "(a) peak memory [KiB]" "$ma_k" "$ma_p" "$ma_f" "$(goal "$ma_k" "$ma_f" 1.5)"
row "(b) peak memory [KiB]" "$mb_k" "$mb_p" "$mb_f" "$(goal "$mb_k" "$mb_f" 1.5)"
row "(d) peak memory [KiB]" "$md_k" "$md_p" "$md_f" \
  "$(awk -v d="$md_k" -v b="$mb_k" 'BEGIN { print (d <= b * 1.05 ? "met" : "MISSED") " (goal: at most (b) + 5%, " b * 1.05 ")" }')"

echo
[ -z "$parent" ] || echo "parent: $(git log -1 --format='%h (%cs) %s' "$base_commit" | cut -c1-90)"
line "" kelpie parent k/p "<=5%" floor k/f "goal against the floor"
echo
printf '%s\n' "${rows[@]}"
echo
echo "kelpie: $(stat -c %s "$kelpie") bytes, $(have file && file -b "$kelpie" | cut -d, -f1,5)"
[ -z "$parent" ] || echo "parent: $(stat -c %s "$parent") bytes"
echo "Details (hyperfine JSON, strace and callgrind logs): $out"
