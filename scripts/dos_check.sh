#!/usr/bin/env bash
# Builds KELPIE.EXE for DOS and proves its runtime inside DOSBox:
#
#   1. KELPIE.EXE and SMOKE.EXE (the runtime on its own), cross-compiled with
#      clang for a real-mode 386 and linked with the project's linker script,
#      and KELPIE.EXE's code disassembled: it holds no x87 instruction; the
#      file may be 48 KiB at most and ask for 64 KiB of memory at most;
#   2. SMOKE.EXE run in DOSBox (ctest --preset dos): its lines and its
#      errorlevel as IF ERRORLEVEL reads it;
#   3. the FreeDOS package, KELPIE.ZIP;
#   4. the whole-program tests against KELPIE.EXE inside DOSBox, and the
#      cases that need a real DOS kernel under FreeDOS in QEMU
#      (scripts/dos_tests.sh; skipped, and said so, without a FreeDOS floppy).
#
#   scripts/dos_check.sh      in build-dos/
#
# As root it installs what it needs; as another user it names the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

[ $# -eq 0 ] || usage_error "takes no arguments"
started=$SECONDS

# clang with Debian's 32-bit C and C++ headers, binutils' ld and objcopy;
# zip for the package; DOSBox without what it recommends.
ensure_packages cmake make clang binutils lib32stdc++-12-dev libc6-dev-i386 \
  zip
ensure_packages --no-install-recommends dosbox

cmake --preset dos >/dev/null
cmake --build --preset dos -j "$(job_count)"
ctest --preset dos

dir=build-dos
exe=$dir/KELPIE.EXE
[ "$(head -c 2 "$exe")" = MZ ] || fail "$exe is not an MZ executable"
# Nothing of the host's 32-bit libraries may reach the 16-bit image.
for map in "$dir"/KELPIE.MAP "$dir"/SMOKE.MAP; do
  if grep -E '/lib(gcc|c|stdc\+\+|m)[^/]*\.(a|so)' "$map" >/dev/null; then
    fail "$map names a library of the host"
  fi
done
# No x87 instruction in the linked program (the build refuses one too).
cmake -DOBJDUMP=objdump -DPROGRAM="$dir/KELPIE.ELF" -P cmake/no_x87.cmake ||
  fail "KELPIE.EXE holds x87 instructions"
echo "KELPIE.EXE: no x87 instruction"
size=$(stat -c %s "$exe")
paragraphs=$(dos_paragraphs "$exe")
echo "KELPIE.EXE: $size bytes ($(( (size + 1023) / 1024 )) KiB; 48 KiB at most)," \
  "$(( paragraphs * 16 / 1024 )) KiB of memory"
[ $paragraphs -le 4096 ] || fail "KELPIE.EXE asks for more than 64 KiB"
[ $size -le 49152 ] || fail "KELPIE.EXE is larger than 48 KiB ($size bytes)"
listing=$(cd "$dir" && cmake -E tar tf KELPIE.ZIP)
for want in APPINFO/KELPIE.LSM BIN/KELPIE.EXE DOC/KELPIE/KELPIE.TXT DOC/KELPIE/LICENSE.TXT; do
  grep -qx "$want" <<<"$listing" || fail "KELPIE.ZIP holds no $want:"$'\n'"$listing"
done
# The manual is the DOS manual of the sources, byte for byte (CR LF).
unpacked=$(mktemp -d)
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$dir/KELPIE.ZIP" DOC/KELPIE/KELPIE.TXT)
cmp -s "$unpacked/DOC/KELPIE/KELPIE.TXT" doc/KELPIE.TXT ||
  fail "KELPIE.ZIP's DOC/KELPIE/KELPIE.TXT is not doc/KELPIE.TXT"
rm -rf "$unpacked"
echo "Package: $dir/KELPIE.ZIP"
bash scripts/dos_tests.sh "$exe"
echo "dos_check: all good ($((SECONDS - started)) s)"
