#!/usr/bin/env bash
# Builds the Debian package, lints the manual page, and tries the package
# out on this machine: installs it, runs the installed program on a sample
# board, reads the installed manual page with man, and removes the package
# again.
#
#   scripts/package_check.sh      build in build-package/, as root
#
# It installs and removes the package "kelpie" system-wide, so it is meant
# for CI machines and containers, run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

[ $# -eq 0 ] || fail "takes no arguments"
[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and removes the package)"
ensure_packages cmake make g++ dpkg-dev file man-db groff mandoc lintian

# The manual page, linted before anything is built: groff must say nothing
# at all with every warning on, and mandoc must find nothing at the level of
# a warning or above.
page=doc/kelpie.1
groff_messages=$(groff -ww -z -man "$page" 2>&1 >/dev/null)
[ -z "$groff_messages" ] || fail "groff -ww -z -man $page:"$'\n'"$groff_messages"
mandoc_messages=$(mandoc -Tlint -W warning "$page" 2>&1) ||
  fail "mandoc -Tlint -W warning $page:"$'\n'"$mandoc_messages"
[ -z "$mandoc_messages" ] || fail "mandoc -Tlint -W warning $page:"$'\n'"$mandoc_messages"
echo "Manual page lint: clean (groff -ww, mandoc -Tlint -W warning)"

# A release build as Debian builds its packages: with the flags of
# dpkg-buildflags (-O2 and every hardening option), and linked against the
# shared system libraries, so that an update of libc or libstdc++ reaches the
# program; dpkg-shlibdeps then names them in the Depends field.
dir=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS_RELEASE="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(job_count)"
rm -f "$dir"/kelpie_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/kelpie_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single kelpie_*.deb"
deb=${debs[0]}
echo "Package: $deb"

# The control fields and the contents.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kelpie ] || fail "Package field is '$(field Package)'"
version=$(project_version)
[ "$(field Version)" = "$version" ] || fail "Version field is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section field is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends names no $lib: '$depends'"
done
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/kelpie ./usr/share/man/man1/kelpie.1.gz \
  ./usr/share/doc/kelpie/copyright ./usr/share/doc/kelpie/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done

# lintian must find nothing at the level of a warning or above. Run as root
# it warns about that, so it runs as an unprivileged user on a copy of the
# package that user can read.
lint_dir=$(mktemp -d)
cp "$deb" "$lint_dir/"
chmod 755 "$lint_dir"
chmod 644 "$lint_dir/${deb##*/}"
lint=(lintian --fail-on error,warning --display-level '>=warning' "$lint_dir/${deb##*/}")
lint_status=0
lint_messages=$(cd "$lint_dir" && setpriv --reuid=nobody --regid="$(id -g nobody)" \
  --clear-groups env HOME="$lint_dir" "${lint[@]}" 2>&1) || lint_status=$?
rm -rf "$lint_dir"
[ "$lint_status" -eq 0 ] && [ -z "$lint_messages" ] ||
  fail "lintian ${deb##*/}:"$'\n'"$lint_messages"
echo "lintian: clean"

# A minimal Debian (container images) keeps dpkg from unpacking manual
# pages: /etc/dpkg/dpkg.cfg.d/excludes holds path-exclude=/usr/share/man/*,
# and dpkg -L still lists the pages it left out. The page's presence in the
# package is checked above; to read it as a user would, with "man kelpie",
# this one page is let through for this install: a path-include given after
# the host's path-exclude re-includes the path, and changes nothing on a
# host that excludes nothing. Other packages and the host's settings are
# untouched, and the page goes with the package. Whether the page was
# really unpacked is checked on the file itself, not on dpkg -L.
installed=0
board=$(mktemp -d)
cleanup() {
  rm -rf "$board"
  if [ "$installed" -eq 1 ]; then dpkg -r kelpie >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
dpkg -i --path-include='/usr/share/man/man1/kelpie.1.gz' "$deb" >/dev/null
installed=1
listed=$(dpkg -L kelpie)
grep -qx /usr/bin/kelpie <<<"$listed" || fail "dpkg -L kelpie lacks /usr/bin/kelpie"
grep -qx /usr/share/man/man1/kelpie.1.gz <<<"$listed" ||
  fail "dpkg -L kelpie lacks the manual page"
[ -f /usr/share/man/man1/kelpie.1.gz ] || fail "the manual page was not unpacked"
kind=$(file -b /usr/bin/kelpie)
grep -q 'ELF.*executable.*, stripped' <<<"$kind" ||
  fail "/usr/bin/kelpie is not a stripped executable: $kind"

# The installed program on a sample board: a show by name, a set and a show
# by number, each with its exact lines, exit status and banner.
"$dir"/make_sample_board "$board" >/dev/null
check_run() {
  local want_out=$1 want_err=$2
  shift 2
  local out err status=0
  out=$(cd "$board" && /usr/bin/kelpie "$@" 2>"$board/stderr") || status=$?
  err=$(cat "$board/stderr")
  [ "$status" -eq 0 ] || fail "kelpie $* exited with $status"
  [ "$out" = "$want_out" ] || fail "kelpie $*: standard output was:"$'\n'"$out"
  [ "$err" = "$want_err" ] || fail "kelpie $*: standard error was:"$'\n'"$err"
}
banner=$'\nKELPIE version '$version
check_run $'0 Ada Quill\n0 12.50\n0 AB D                     Z' "$banner" \
  "Ada Quill" :1 :15 :23
check_run $'0 :User record field 24 successfully updated!\n0 7' "$banner" \
  2 =24 7 :24
echo "Installed program: shows and sets fields on the sample board"

# The installed manual page, found and formatted by man.
[ "$(man -w kelpie)" = /usr/share/man/man1/kelpie.1.gz ] ||
  fail "man -w kelpie gives '$(man -w kelpie)'"
shown=$(MANPAGER=cat MANWIDTH=80 man kelpie 2>/dev/null)
for heading in NAME SYNOPSIS "FIELD TABLE" "RESULT CODES" ENVIRONMENT FILES \
  "EXIT STATUS" EXAMPLES; do
  grep -qx "$heading" <<<"$shown" || fail "man kelpie shows no $heading section"
done
echo "Installed manual page: man kelpie shows it"

dpkg -r kelpie >/dev/null
installed=0
[ ! -e /usr/bin/kelpie ] || fail "/usr/bin/kelpie is still there after dpkg -r"
[ ! -e /usr/share/man/man1/kelpie.1.gz ] || fail "the manual page is still there after dpkg -r"
status=$(dpkg-query -W -f='${Status}' kelpie 2>/dev/null || true)
[ "$status" != "install ok installed" ] || fail "kelpie still counts as installed"
echo "Removed: /usr/bin/kelpie and its manual page are gone"
echo "package_check: all good"
