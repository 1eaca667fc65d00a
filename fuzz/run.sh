#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   fuzz/run.sh                 every target, FUZZ_SECONDS (default 60) each
#                               (float_sum_fuzz a quarter of it), built in
#                               build-fuzz/
#   fuzz/run.sh whole_run_fuzz  only the targets named
#
# The committed seeds in fuzz/corpus/<target>/ are read, never written: the
# corpus a run grows lives in a temporary folder. Any finding (a crash, a
# failed check, a sanitizer report, a leak) makes the script fail; the input
# that caused it is kept in FUZZ_ARTIFACTS (default: a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

ensure_packages cmake make clang
# libFuzzer comes with the compiler's runtime, in libclang-rt-<major>-dev.
major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
probe=$(mktemp)
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe" 2>/dev/null; then
  ensure_packages "libclang-rt-${major}-dev"
fi
rm -f "$probe"

seconds=${FUZZ_SECONDS:-60}
# The targets, as fuzz/CMakeLists.txt lists them.
build=build-fuzz
cmake --preset fuzz >/dev/null
mapfile -t all <"$build/fuzz/targets.txt"
# The float sum's input is two 32-bit patterns and its code a few branches:
# a quarter of the time finds what the whole would.
seconds_of() {
  case $1 in
    float_sum_fuzz) echo $(((seconds + 3) / 4)) ;;
    *) echo "$seconds" ;;
  esac
}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || usage_error "unknown target '$t' (known: ${all[*]})"
done

cmake --build --preset fuzz -j "$(job_count)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=${FUZZ_ARTIFACTS:-$work/artifacts}
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  mkdir -p "$corpus"
  log=$work/$target.log
  target_seconds=$(seconds_of "$target")
  echo "== $target: ${target_seconds}s"
  status=0
  # The grown corpus goes to the temporary folder; the seeds only feed it.
  # Paths are absolute: a target may change its working folder.
  "$build/fuzz/$target" -max_total_time="$target_seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$corpus" "$PWD/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  grep -E '^Done [0-9]+ runs' "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "FINDING in $target (exit $status); input kept in $artifacts" >&2
    tail -n 60 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  if [ -z "${FUZZ_ARTIFACTS:-}" ]; then
    trap - EXIT
    echo "(work folder kept: $work)" >&2
  fi
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no findings"
