#!/usr/bin/env bash
# Builds KELPIE.EXE for DOS and proves its runtime inside DOSBox:
#
#   1. KELPIE.EXE and SMOKE.EXE (the runtime on its own), cross-compiled with
#      clang for a real-mode 386 and linked with the project's linker script,
#      and KELPIE.EXE's code disassembled: it holds no x87 instruction; the
#      file may be 52 KiB at most and ask for 64 KiB of memory at most;
#   2. SMOKE.EXE run in DOSBox (ctest --preset dos): its lines and its
#      errorlevel as IF ERRORLEVEL reads it;
#   3. the FreeDOS package, KELPIE.ZIP: its entries, their 8.3 names, its
#      texts in CR LF, the sources it carries, and the commit's date on
#      every entry;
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
  zip unzip git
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
echo "KELPIE.EXE: $size bytes ($(( (size + 1023) / 1024 )) KiB;" \
  "$((dos_size_limit / 1024)) KiB at most)," \
  "$(( paragraphs * 16 / 1024 )) KiB of memory"
[ $paragraphs -le 4096 ] || fail "KELPIE.EXE asks for more than 64 KiB"
[ $size -le $dos_size_limit ] ||
  fail "KELPIE.EXE is larger than $((dos_size_limit / 1024)) KiB ($size bytes)"
zip=$dir/KELPIE.ZIP
listing=$(unzip -Z1 "$zip")
for want in APPINFO/KELPIE.LSM BIN/KELPIE.EXE DOC/KELPIE/KELPIE.TXT \
  DOC/KELPIE/LICENSE.TXT SOURCE/KELPIE/SOURCES.ZIP; do
  grep -qx "$want" <<<"$listing" || fail "KELPIE.ZIP holds no $want:"$'\n'"$listing"
done
# DOS names: every part of every entry's name is 8.3, in capitals.
name83='[A-Z0-9_-]{1,8}([.][A-Z0-9_-]{1,3})?'
if grep -Evx "($name83/)*$name83" <<<"$listing"; then
  fail "KELPIE.ZIP holds the names above, which are not DOS names"
fi
unpacked=$(mktemp -d)
unzip -q "$zip" -d "$unpacked"
# The manual is the DOS manual of the sources, byte for byte; every text
# of the package ends its lines in CR LF.
cmp -s "$unpacked/DOC/KELPIE/KELPIE.TXT" doc/KELPIE.TXT ||
  fail "KELPIE.ZIP's DOC/KELPIE/KELPIE.TXT is not doc/KELPIE.TXT"
for text in APPINFO/KELPIE.LSM DOC/KELPIE/KELPIE.TXT DOC/KELPIE/LICENSE.TXT; do
  if grep -qv $'\r$' "$unpacked/$text"; then
    fail "KELPIE.ZIP's $text has a line that does not end in CR LF"
  fi
done
# The sources: the files that git tracks here.
diff <(unzip -Z1 "$unpacked/SOURCE/KELPIE/SOURCES.ZIP") \
  <(git ls-files | while read -r f; do [ -f "$f" ] && echo "$f"; done | LC_ALL=C sort) ||
  fail "SOURCES.ZIP does not hold the files that git tracks (above)"
# Dated by SOURCE_DATE_EPOCH, else by the last commit: the LSM's
# Entered-date and every entry of both zips (zip takes an odd second up to
# the next even one, since a DOS time holds seconds in steps of 2).
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
entered=$(TZ=UTC date -d "@$epoch" +%Y-%m-%d)
grep -qx $'Entered-date:   '"$entered"$'\r' "$unpacked/APPINFO/KELPIE.LSM" ||
  fail "KELPIE.LSM's Entered-date is not $entered"
stamp=$(TZ=UTC date -d "@$(( epoch + epoch % 2 ))" +%Y%m%d.%H%M%S)
for z in "$zip" "$unpacked/SOURCE/KELPIE/SOURCES.ZIP"; do
  if unzip -Z -T "$z" | awk -v s="$stamp" 'NF >= 8 && $1 ~ /^[-d]/ && $7 != s' | grep .; then
    fail "$(basename "$z") holds entries above not dated $stamp"
  fi
done
rm -rf "$unpacked"
echo "Package: $dir/KELPIE.ZIP"
bash scripts/dos_tests.sh "$exe"
echo "dos_check: all good ($((SECONDS - started)) s)"
