#!/usr/bin/env bash
# Runs SMOKE.EXE (the DOS runtime on its own) in DOSBox, headless, and checks
# what it writes and that its errorlevel reaches IF ERRORLEVEL.
#
#   tests/dos/run_smoke.sh build-dos/SMOKE.EXE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SMOKE.EXE" >&2; exit 2; }
exe=$(realpath "$1")
dosbox=$(command -v dosbox) || { echo "run_smoke: dosbox is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/home"
cp "$exe" "$work/c/SMOKE.EXE"
# The emulator's own settings, so that nothing is read from a home folder.
cat >"$work/dosbox.conf" <<'CONF'
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
[ipx]
ipx=false
[autoexec]
CONF
printf '%s\r\n' '@echo off' 'SMOKE.EXE one  two > OUT.TXT' \
  'IF ERRORLEVEL 43 GOTO high' 'IF ERRORLEVEL 42 GOTO ok' \
  'echo low> EL.TXT' 'GOTO end' ':high' 'echo high> EL.TXT' 'GOTO end' \
  ':ok' 'echo 42> EL.TXT' ':end' >"$work/c/RUN.BAT"
(cd "$work" && HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 "$dosbox" -conf "$work/dosbox.conf" -noconsole \
  -c "mount c \"$work/c\"" -c "c:" -c "CALL RUN" -c "exit" >"$work/dosbox.log" 2>&1) ||
  { cat "$work/dosbox.log" >&2; echo "run_smoke: DOSBox failed or timed out" >&2; exit 1; }

expected=$(printf '%s\r\n' \
  'smoke: started' \
  'static constructor: 7' \
  'args: 3, name ends SMOKE.EXE, last two' \
  'tail: 9 " one  two"' \
  'environment: PATH=Z:\' \
  'division: 142857142857142857 3300000000 -123456789012 -345' \
  'fixed: 0.12 2.67 -0.00 340282346638528859811704183484516925440' \
  'printf: [   42] [ab  ] [-0042] [4000000000] [z] [ff] [2.2] [%] [  7] [-1.00 ]' \
  'parsed: 111C8005 1' \
  "numbers: as the C library's" \
  'heap: reused bounded')
actual=$(cat "$work/c/OUT.TXT" 2>/dev/null || true)
status=0
if [ "$actual" != "$expected" ]; then
  echo "run_smoke: SMOKE.EXE wrote:" >&2
  printf '%s\n' "$actual" | cat -A >&2
  echo "run_smoke: expected:" >&2
  printf '%s\n' "$expected" | cat -A >&2
  status=1
fi
level=$(tr -d '\r\n ' <"$work/c/EL.TXT" 2>/dev/null || true)
if [ "$level" != 42 ]; then
  echo "run_smoke: the errorlevel read as '$level', not 42" >&2
  status=1
fi
[ $status -eq 0 ] && echo "run_smoke: SMOKE.EXE ran in DOSBox, errorlevel 42"
exit $status
