// The DOS path rules, which the DOS and Windows builds share: drive letters
// and each drive's current directory, ";" between PATH entries,
// backslashes, and names that the system already matches without regard to
// case. Where the host has network paths (Windows), a PATH entry that is one
// is used as it stands.

#include "dos_text.h"
#include "host/paths.h"

namespace kelpie::host {

const char DIR_SEPARATOR = '\\';

namespace {

bool ends_in_separator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// The full folder prefix of a PATH entry: its drive, that drive's current
// directory unless the entry starts at the root, and the entry itself; an
// entry whose directory part is empty stands for its drive's root. Empty
// when the drive is not known (the current directory is a UNC path) or its
// current directory cannot be read: such an entry is skipped. A network
// path, where the host has them, names its folder in full on no drive.
std::string full_prefix(Host& host, const std::string& entry) {
  if (host.network_path(entry))
    return ends_in_separator(entry) ? entry : entry + '\\';
  char drive = 0;
  std::string dir = entry;
  if (dir.size() >= 2 && is_ascii_letter(dir[0]) && dir[1] == ':') {
    drive = to_upper_ascii(dir[0]);
    dir = dir.substr(2);
  } else if (!host.current_drive(&drive)) {
    return "";
  }
  std::string built{drive, ':'};
  if (dir.empty()) {
    built += '\\';
  } else if (dir[0] != '\\' && dir[0] != '/') {
    if (!host.drive_directory(drive, &built)) return "";
    if (!ends_in_separator(built)) built += '\\';
  }
  built += dir;
  if (!ends_in_separator(built)) built += '\\';
  return built;
}

}  // namespace

void add_path_dirs(Host& host, std::string_view entries,
                   std::vector<SearchDir>* dirs) {
  std::size_t start = 0;
  while (start < entries.size()) {  // a ";" at the very end adds no entry
    std::size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    std::string prefix =
        full_prefix(host, std::string(entries.substr(start, end - start)));
    if (!prefix.empty()) dirs->push_back({prefix, start, end - start});
    start = end + 1;
  }
}

DataDir map_data_dir(Host&, const std::string& dos_dir) {
  DataDir out;
  out.rest = dos_dir;
  return out;
}

// Names on Windows file systems already match without regard to case.
OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file, std::string* opened_path) {
  // Whether the entry exists is asked of its name even where the open
  // missed it: the system may have refused the name itself.
  OpenResult opened = open_asking_entry(host, base, rest, mode, file);
  if (opened == OpenResult::OPENED && opened_path != nullptr)
    *opened_path = base + rest;
  return opened;
}

std::string find_ignoring_case(Host&, const std::string& base,
                               const std::string& rest) {
  return base + rest;
}

}  // namespace kelpie::host
