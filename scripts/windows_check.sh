#!/usr/bin/env bash
# Builds kelpie for Windows and proves it under Wine:
#
#   1. GoogleTest, from Debian's source package, built with MinGW-w64 (static);
#   2. kelpie.exe and the unit tests cross-compiled (static, no runtime DLLs),
#      the unit tests run by CTest through wine64;
#   3. the whole-program tests, a Linux build, run against kelpie.exe through
#      wine64 (as root, and as nobody where they need an unprivileged user);
#   4. the Windows package, kelpie-VERSION-win64.zip.
#
#   scripts/windows_check.sh      in build-windows/ (and build-windows-*/)
#
# As root it installs what it needs; as another user it names the packages.
# Wine keeps one prefix per user that runs programs in it, in
# $TMPDIR/kelpie-wine-UID/ (made once, then reused).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

[ $# -eq 0 ] || usage_error "takes no arguments"
started=$SECONDS
# Two at a time: the runs under Wine share one server per prefix, and more
# parallel jobs mostly wait for it.
jobs=$(job_count)
[ "$jobs" -le 2 ] || jobs=2

# Wine without what it recommends (no display, no 32-bit half); the posix
# threads variant of MinGW-w64, which GoogleTest needs.
ensure_packages --no-install-recommends cmake make g++ libgtest-dev googletest \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 groff-base
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
[ -x "$wine" ] && [ -x "$wineserver" ] || fail "no wine64 and wineserver64 found"
export WINEDEBUG=-all   # Wine's own diagnostics would land in the tests' stderr
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# A Wine prefix for USER in DIR, made before any test runs: the first start
# of a prefix prints its set-up to standard error, which must not reach a
# test. Its own PATH is emptied, so that a program sees exactly the PATH the
# test hands over (as WINEPATH).
run_as() {
  local user=$1
  shift
  if [ "$user" = "$(id -un)" ]; then
    "$@"
  else
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "$@"
  fi
}
make_prefix() {
  local user=$1 dir=$2
  if [ ! -f "$dir/.kelpie-ready" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    chown "$user" "$dir"
    run_as "$user" env WINEPREFIX="$dir" HOME="$dir" "$wine" wineboot --init \
      >"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "wineboot failed for $user"; }
    run_as "$user" env WINEPREFIX="$dir" HOME="$dir" "$wine" reg add \
      'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
      /v PATH /t REG_EXPAND_SZ /d '' /f >>"$dir.log" 2>&1 ||
      { cat "$dir.log" >&2; fail "cannot empty the prefix's PATH for $user"; }
    run_as "$user" env WINEPREFIX="$dir" "$wineserver" -w
    touch "$dir/.kelpie-ready"
  fi
  # A server that stays for the whole check: started anew for every run, it
  # would cost each run half a second.
  # Its standard streams are not the caller's: the server and the services
  # it starts outlive this script's output.
  # (-p fails when the server already runs.)
  run_as "$user" env WINEPREFIX="$dir" "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  run_as "$user" env WINEPREFIX="$dir" HOME="$dir" "$wine" cmd /c exit \
    </dev/null >/dev/null 2>&1 || true
  servers+=("$user:$dir")
  echo "Wine prefix for $user: $dir"
}
servers=()
stop_servers() {
  local s
  for s in "${servers[@]}"; do
    run_as "${s%%:*}" env WINEPREFIX="${s#*:}" "$wineserver" -k 2>/dev/null || true
  done
}
trap stop_servers EXIT
prefixes=${TMPDIR:-/tmp}/kelpie-wine-$(id -u)
mkdir -p "$prefixes"
chmod 755 "$prefixes"
make_prefix "$(id -un)" "$prefixes/$(id -un)"
export KELPIE_WINEPREFIX=$prefixes/$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  make_prefix nobody "$prefixes/nobody"
  export KELPIE_WINEPREFIX_NOBODY=$prefixes/nobody
fi
export WINEPREFIX=$KELPIE_WINEPREFIX
echo "Wine ready after $((SECONDS - started)) s"

# 1. GoogleTest for Windows, from the source Debian ships.
gtest=$PWD/build-windows-gtest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

# 2. kelpie.exe and the unit tests, run through Wine.
dir=build-windows
cmake --preset windows -DGTest_DIR="$gtest/install/lib/cmake/GTest" >/dev/null
cmake --build --preset windows -j "$jobs"
exe=$PWD/$dir/kelpie.exe
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | advapi32.dll | shell32.dll | user32.dll | api-ms-win-*) ;;
    *) fail "kelpie.exe needs $dll, which Windows does not ship" ;;
  esac
done
echo "kelpie.exe imports only system DLLs: $(echo $dlls)"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
echo "Unit tests under Wine: passed after $((SECONDS - started)) s"

# 3. The whole-program tests (Linux programs) against kelpie.exe.
fixture=build-windows-fixture
cmake --preset default -B "$fixture" -DKELPIE_TEST_PLATFORM=windows \
  -DKELPIE_PROGRAM_UNDER_TEST="$exe" -DKELPIE_WINE="$wine" >/dev/null
cmake --build "$fixture" -j "$jobs" --target kelpie_program_tests kelpie_adverse_tests
# The tests of many concurrent changes run alone: each run under Wine starts
# slowly, and beside other tests their runs crowd the machine.
alone='RecordLock.ConcurrentChangesOfOneFieldLoseNothing|Concurrency.NoChangeIsLost'
ctest --test-dir "$fixture" --output-on-failure -j "$jobs" -L '^wine$' -E "$alone"
ctest --test-dir "$fixture" --output-on-failure -L '^wine$' -R "$alone"
echo "Whole-program tests against kelpie.exe: passed after $((SECONDS - started)) s"

# 4. The Windows package.
version=$(project_version)
rm -f "$dir"/kelpie-*-win64.zip
(cd "$dir" && cpack -G ZIP >/dev/null)
zip=$dir/kelpie-$version-win64.zip
[ -f "$zip" ] || fail "cpack made no $zip"
listing=$(cd "$dir" && cmake -E tar tf "kelpie-$version-win64.zip")
for want in kelpie.exe kelpie.txt LICENSE.txt; do
  grep -q "/$want\$" <<<"$listing" || fail "$zip holds no $want:"$'\n'"$listing"
done
echo "Package: $zip"
echo "windows_check: all good ($((SECONDS - started)) s)"
