# Shared by the project's scripts: installs the Debian packages a script
# needs, or says what to install; ends a script that fails or is called
# wrongly; and reads the figures the scripts share (the job count, the
# project's version, a DOS program's memory, KELPIE.EXE's size limit).

# ensure_packages [--no-install-recommends] PACKAGE...: installs those not yet
# installed, with apt-get when run as root; otherwise names them and stops.
# The option keeps apt-get from adding the packages' recommendations.
ensure_packages() {
  command -v dpkg-query >/dev/null 2>&1 || return 0  # not Debian: trust the host
  local apt_options=()
  if [ "${1:-}" = "--no-install-recommends" ]; then
    apt_options+=("$1")
    shift
  fi
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${apt_options[@]}" \
      "${missing[@]}" >/dev/null
  else
    echo "Please install these packages first (as root: apt-get install ${missing[*]})" >&2
    exit 1
  fi
}

# usage_error MESSAGE: names the script and the problem, and stops.
usage_error() {
  echo "$(basename "$0"): $*" >&2
  exit 2
}

# fail MESSAGE: names the script and what went wrong, and stops with 1.
fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

job_count() { nproc 2>/dev/null || echo 2; }

# project_version: the version that CMakeLists.txt's project() gives.
project_version() {
  sed -n 's/^project(kelpie VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# The most bytes that KELPIE.EXE may take (52 KiB): the DOS checks refuse a
# larger program and the DOS benchmark tells whether the goal is met.
dos_size_limit=$((52 * 1024))

# dos_paragraphs EXE: the conventional memory that the MZ program EXE asks
# DOS for, in paragraphs of 16 bytes: the PSP, the image and the header's
# least extra memory (KELPIE.EXE's most is the same).
dos_paragraphs() {
  local last pages header extra image
  read -r last pages header extra <<<"$(od -An -tu2 -j2 -N10 "$1" |
    awk '{print $1, $2, $4, $5}')"
  image=$(( pages * 512 - (last ? 512 - last : 0) - header * 16 ))
  echo $(( 16 + (image + 15) / 16 + extra ))
}
