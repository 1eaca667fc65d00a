#!/usr/bin/env bash
# How CTest starts a cross-built test program: through Wine, given as the
# first argument, with the program and its arguments after it.
#
# Under load Wine now and then fails to set up a new process: it reports
# "failed to map the shared user data" among its virtual-memory errors and
# exits with 1 before the program has run. Such a start is tried again, at
# most twice, and the test's output says so; a program that did start is
# never run again. Wine's own diagnostics are kept out of the test's output.
set -u
wine=$1
shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  WINEDEBUG=-all,err+virtual "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 1 ] && [ "$attempt" -lt 3 ] && [ ! -s "$out" ] &&
    grep -q 'failed to map the shared user data' "$err"; then
    echo "wine_start: Wine did not start the program; starting it again, $attempt of 2" >&2
    continue
  fi
  break
done
cat "$out"
grep -v ':err:virtual:' "$err" >&2
exit "$status"
