// The path rules that are the same on every platform.

#include "host/paths.h"

#include <string_view>

namespace kelpie::host {

// The list is never empty: the inner braces make one default SearchDir, with an empty prefix and
// entry_at at NOT_ON_PATH, which stands for the current directory.
std::vector<SearchDir> config_search_dirs(Host& host) {
  std::vector<SearchDir> dirs{{}};
  const char* path = host.env("PATH");
  // An empty PATH must not get through: the POSIX add_path_dirs would read it as one empty entry
  // and list the current directory a second time.
  if (path != nullptr && *path != '\0') add_path_dirs(host, path, &dirs);
  return dirs;
}

std::string path_entry(Host& host, const SearchDir& dir) {
  const char* path = host.env("PATH");
  std::string_view value = path == nullptr ? "" : path;
  // PATH is read afresh here, so the offset is checked before substr, which throws when it lies
  // past the end. An offset equal to the size is valid: in the POSIX PATH "/bin:" the last, empty
  // entry has entry_at 5 and size 0.
  if (!dir.on_path() || dir.entry_at > value.size()) return "";
  return std::string(value.substr(dir.entry_at, dir.entry_size));
}

std::string join_path(const std::string& dir, const std::string& name) {
  return dir + DIR_SEPARATOR + name;
}

OpenResult as_open_result(Opened opened) {
  switch (opened) {
    case Opened::OPENED:
      return OpenResult::OPENED;
    case Opened::MISSING:
      return OpenResult::MISSING;
    case Opened::READ_ONLY:
      return OpenResult::READ_ONLY;
    case Opened::REFUSED:
    case Opened::EXISTS:       // only CREATE_EXCLUSIVE's answer
    case Opened::UNSUPPORTED:  // only create_unnamed's answer
      break;
  }
  return OpenResult::REFUSED;
}

namespace {

// Inlined into each of its two callers, so that a build that links only
// one of them carries the body once.
[[gnu::always_inline]] inline OpenResult open_and_ask(Host& host,
                                                      const std::string& base,
                                                      const std::string& rest,
                                                      OpenMode mode, File* file,
                                                      bool ask_when_missing) {
  std::string path = base + rest;
  OpenResult opened = as_open_result(open_file(host, path, mode, file));
  // What goes on from here is a REFUSED open, and a MISSING one if the caller wants it asked. The
  // entry's answer then replaces the open's: a refused open whose entry is MISSING ends as
  // MISSING, and a missed open whose entry EXISTS as REFUSED.
  if (opened == OpenResult::OPENED || opened == OpenResult::READ_ONLY ||
      (opened == OpenResult::MISSING && !ask_when_missing))
    return opened;
  switch (host.entry(path)) {
    case Entry::EXISTS:
      return OpenResult::REFUSED;
    case Entry::REFUSED:
      return OpenResult::UNSEARCHABLE;
    case Entry::MISSING:
      break;
  }
  return OpenResult::MISSING;
}

}  // namespace

OpenResult open_asking_entry(Host& host, const std::string& base,
                             const std::string& rest, OpenMode mode,
                             File* file) {
  return open_and_ask(host, base, rest, mode, file, true);
}

OpenResult open_asking_entry_unless_missing(Host& host, const std::string& base,
                                            const std::string& rest,
                                            OpenMode mode, File* file) {
  return open_and_ask(host, base, rest, mode, file, false);
}

Opened create_temp_file(Host& host, File* file, std::string* name) {
  name->clear();
  Handle handle = NO_HANDLE;
  Opened opened = host.create_unnamed(&handle);
  if (opened == Opened::OPENED) *file = File(host, handle);
  // Only UNSUPPORTED leads on to named files; success and every other failure end here, with the
  // name still empty.
  if (opened != Opened::UNSUPPORTED) return opened;
  // A named file, which leaves its folder by itself once open.
  for (unsigned n = 1; n <= 65535; ++n) {
    *name = "TMP" + std::to_string(n) + ".$$$";
    opened = open_file(host, *name, OpenMode::CREATE_EXCLUSIVE, file);
    if (opened == Opened::OPENED) return opened;
    // Only a taken name is worth another number. Any other failure ends the loop and is the
    // answer; with all 65535 names taken the answer is EXISTS.
    if (opened != Opened::EXISTS) break;
  }
  name->clear();
  return opened;
}

}  // namespace kelpie::host
