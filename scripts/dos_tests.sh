#!/usr/bin/env bash
# Runs the whole-program tests against a DOS build of kelpie inside DOSBox:
#
#   scripts/dos_tests.sh PATH/TO/KELPIE.EXE
#
# The tests themselves are Linux programs, built here in build-dos-tests/;
# each run of KELPIE.EXE goes through the fixture's DOSBox runner
# (tests/dosbox_runner.h), which keeps one emulator per test process. The
# runner is proved first with a stand-in DOS program of the tests.
#
# Then the cases that only a real DOS kernel shows run against it under
# FreeDOS in QEMU (tests/freedos_runner.h), one boot a test, from the
# FreeDOS boot floppy $KELPIE_FREEDOS_IMG, else ../shared/freedos/FREEDOS.IMG
# beside the source tree. Where there is none they are skipped, and the
# script says so; where there is one, a FreeDOS test that cannot boot fails.
# As root it installs what it needs; as another user it names the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

[ $# -eq 1 ] || usage_error "takes the path of KELPIE.EXE"
exe=$(realpath "$1")
[ -f "$exe" ] || usage_error "no such file: $1"
case $(basename "$exe") in
  *.EXE | *.exe | *.COM | *.com) ;;
  *) usage_error "not a DOS program (.EXE or .COM): $1" ;;
esac
started=$SECONDS
ensure_packages cmake make g++ libgtest-dev
ensure_packages --no-install-recommends dosbox nasm
ensure_packages --no-install-recommends qemu-system-x86 mtools dosfstools fdisk

dir=build-dos-tests
cmake --preset default -B "$dir" -DKELPIE_TEST_PLATFORM=dos \
  -DKELPIE_PROGRAM_UNDER_TEST="$exe" >/dev/null
cmake --build "$dir" -j "$(job_count)" --target kelpie_program_tests \
  kelpie_adverse_tests kelpie_dosbox_runner_tests kelpie_freedos_tests
ctest --test-dir "$dir" --output-on-failure -R '^DosboxRunner\.'
echo "The DOSBox runner works: $((SECONDS - started)) s"
ctest --test-dir "$dir" --output-on-failure -j "$(job_count)" -L '^dosbox$'
echo "The whole-program tests pass in DOSBox: $((SECONDS - started)) s"

floppy=${KELPIE_FREEDOS_IMG:-$PWD/../shared/freedos/FREEDOS.IMG}
if [ -f "$floppy" ]; then
  KELPIE_FREEDOS_IMG=$(realpath "$floppy") KELPIE_FREEDOS_REQUIRED=1 \
    ctest --test-dir "$dir" --output-on-failure --no-tests=error \
    -j "$(job_count)" -L '^freedos$'
  echo "The FreeDOS tests pass: $((SECONDS - started)) s"
else
  echo "dos_tests: no FreeDOS boot floppy at $floppy (set KELPIE_FREEDOS_IMG):" \
    "the FreeDOS tests are skipped" >&2
fi
echo "dos_tests: the whole-program tests pass against $exe ($((SECONDS - started)) s)"
