#!/usr/bin/env bash
# The batch of the benchmark: COUNT runs of PROGRAM, each setting field 18
# of a different user to the user's number, as a batch file would.
#
#   bash bench/loop.sh PROGRAM [COUNT]
prog=$1
count=${2:-1000}
for ((u = 1; u <= count; u++)); do
  "$prog" "$u" =18 "$u"
done >/dev/null 2>&1
