// The path rules that are the same on every platform.

#include "host/paths.h"

#include <string_view>

namespace kelpie::host {

std::string path_entry(Host& host, const SearchDir& dir) {
  const char* path = host.env("PATH");
  std::string_view value = path == nullptr ? "" : path;
  if (!dir.on_path() || dir.entry_at > value.size()) return "";
  return std::string(value.substr(dir.entry_at, dir.entry_size));
}

Opened create_temp_file(Host& host, File* file, std::string* name) {
  name->clear();
  Handle handle = NO_HANDLE;
  Opened opened = host.create_unnamed(&handle);
  if (opened == Opened::OPENED) *file = File(host, handle);
  if (opened != Opened::UNSUPPORTED) return opened;
  // A named file, which leaves its folder by itself once open.
  for (unsigned n = 1; n <= 65535; ++n) {
    *name = "TMP" + std::to_string(n) + ".$$$";
    opened = open_file(host, *name, OpenMode::CREATE_EXCLUSIVE, file);
    if (opened == Opened::OPENED) return opened;
    if (opened != Opened::EXISTS) break;
  }
  name->clear();
  return opened;
}

}  // namespace kelpie::host
