// The board's path rules on Windows, where the DOS rules hold as they are:
// drive letters and each drive's current directory, ";" between PATH
// entries, backslashes, and names that already match without regard to case.

#include <direct.h>
#include <stdlib.h>
#include <windows.h>

#include <cerrno>

#include "host/paths.h"

namespace kelpie::host {
namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ends_in_separator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// The full folder prefix of a PATH entry: its drive, that drive's current
// directory unless the entry starts at the root, and the entry itself.
// Empty when the drive's current directory cannot be read.
std::string full_prefix(const std::string& entry) {
  int drive = _getdrive();
  std::string dir = entry;
  if (dir.size() >= 2 && is_letter(dir[0]) && dir[1] == ':') {
    drive = (dir[0] & ~0x20) - 'A' + 1;
    dir = dir.substr(2);
  }
  std::string built(1, static_cast<char>('A' + drive - 1));
  built += ':';
  if (dir.empty() || (dir[0] != '\\' && dir[0] != '/')) {
    if (dir.empty()) {
      built += '\\';  // an empty directory part is the drive's root
    } else {
      // The drive's current directory, as the system keeps it (for a drive
      // other than the current one, in the "=X:" environment variable).
      wchar_t cwd[_MAX_PATH];
      const wchar_t alone[] = {static_cast<wchar_t>(L'A' + drive - 1), L':',
                               L'\0'};
      DWORD got = GetFullPathNameW(alone, _MAX_PATH, cwd, nullptr);
      if (got == 0 || got >= _MAX_PATH) return "";
      char oem[4 * _MAX_PATH];  // the OEM code page, as every name here
      if (WideCharToMultiByte(CP_OEMCP, 0, cwd, -1, oem, sizeof oem, nullptr,
                              nullptr) <= 0)
        return "";
      built = oem;  // "C:\" or "C:\DIR"
      if (!ends_in_separator(built)) built += '\\';
    }
  }
  built += dir;
  if (!ends_in_separator(built)) built += '\\';
  return built;
}

}  // namespace

std::vector<std::string> config_search_dirs(Host& host) {
  std::vector<std::string> dirs{""};
  const char* path = host.env("PATH");
  if (path == nullptr || *path == '\0') return dirs;
  std::string entries = path;
  std::size_t start = 0;
  while (start < entries.size()) {  // a ";" at the very end adds no entry
    std::size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    std::string prefix = full_prefix(entries.substr(start, end - start));
    if (!prefix.empty()) dirs.push_back(prefix);
    start = end + 1;
  }
  return dirs;
}

DataDir map_data_dir(Host&, const std::string& dos_dir) {
  DataDir out;
  out.rest = dos_dir;
  return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

// Names on Windows file systems already match without regard to case.
OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file) {
  std::string path = base + rest;
  if (open_file(host, path, mode, file) == 0) return OpenResult::kOpened;
  // Whether the entry exists is asked of its name: an open can also fail for
  // a name that cannot exist (one holding a quote or a "*").
  return host.lookup(path) == 0 ? OpenResult::kFailed : OpenResult::kMissing;
}

}  // namespace kelpie::host
