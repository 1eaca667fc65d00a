// The board's path rules on POSIX hosts: PATH entries split at ":", DOS
// drives mapped to the folders of KELPIE_DRIVE_<LETTER>, "\" read as "/",
// and names matched without regard to case where the exact name is absent.

#include <algorithm>
#include <string_view>

#include "dos_text.h"
#include "host/paths.h"

namespace kelpie::host {

const char DIR_SEPARATOR = '/';

namespace {

// The name by which `dir` holds `name`: the name itself when listed, else the
// first listed name equal to it ignoring case. Empty when there is none, or
// when the folder cannot be listed.
std::string listed_name(Host& host, const std::string& dir,
                        const std::string& name) {
  if (name == "." || name == "..") return name;
  std::vector<std::string> names;
  if (!host.list_dir(dir, &names)) return "";
  std::string best;
  for (const std::string& entry : names) {
    if (entry == name) return entry;
    if (equal_ignoring_case(entry, name) && (best.empty() || entry < best))
      best = entry;
  }
  return best;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(sep, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// base + rest with each component of `rest` as its folder lists it, matched
// by case where the exact name is absent; empty when one is not listed.
std::string listed_path(Host& host, const std::string& base,
                        const std::string& rest) {
  bool absolute = !rest.empty() && rest[0] == '/';
  std::string built = absolute && base.empty() ? std::string("/") : base;
  for (const std::string& part : split(rest, '/')) {
    if (part.empty()) continue;
    std::string name = listed_name(host, built, part);
    if (name.empty()) return "";
    built = built.empty()         ? name
            : built.back() == '/' ? built + name
                                  : built + "/" + name;
  }
  return built;
}

}  // namespace

void add_path_dirs(Host&, std::string_view entries,
                   std::vector<SearchDir>* dirs) {
  // An empty entry is the current directory, as POSIX shells read it.
  for (std::size_t start = 0;;) {
    std::size_t end = std::min(entries.find(':', start), entries.size());
    std::string_view entry = entries.substr(start, end - start);
    dirs->push_back(
        {entry.empty() ? "" : std::string(entry) + "/", start, entry.size()});
    if (end == entries.size()) return;
    start = end + 1;
  }
}

DataDir map_data_dir(Host& host, const std::string& dos_dir) {
  std::string dir = dos_dir;
  for (char& c : dir)
    if (c == '\\') c = '/';
  DataDir out;
  if (dir.size() >= 2 && is_ascii_letter(dir[0]) && dir[1] == ':') {
    // A DOS drive: its root is the host folder named by KELPIE_DRIVE_<X>.
    std::string variable =
        std::string("KELPIE_DRIVE_") + to_upper_ascii(dir[0]);
    const char* root = host.env(variable.c_str());
    if (root == nullptr || *root == '\0') {
      out.missing_variable = variable;
      return out;
    }
    out.base = root;
    // "C:DATA" lies in the drive's root, like "C:\DATA". "." and ".." are
    // resolved as DOS resolves them: ".." at the root stays there, so the
    // path never leaves the drive's folder.
    std::vector<std::string> kept;
    for (const std::string& part : split(dir.substr(2), '/')) {
      if (part.empty() || part == ".") continue;
      if (part != "..")
        kept.push_back(part);
      else if (!kept.empty())
        kept.pop_back();
    }
    for (const std::string& part : kept) out.rest += "/" + part;
    return out;
  }
  out.rest = dir;
  return out;
}

OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file, std::string* opened_path) {
  std::string path = base + rest;
  // An entry that exists but refuses us stops here, whether or not its
  // folder can be listed: its name is looked up, not listed. So does a name
  // that cannot be looked up at all.
  OpenResult opened =
      open_asking_entry_unless_missing(host, base, rest, mode, file);
  if (opened == OpenResult::OPENED && opened_path != nullptr)
    *opened_path = path;
  if (opened != OpenResult::MISSING) return opened;
  std::string built = listed_path(host, base, rest);
  if (built.empty()) return OpenResult::MISSING;
  if (built == path) return OpenResult::REFUSED;  // listed, yet not openable
  // Listed, and then gone or never openable: refused all the same.
  OpenResult listed = as_open_result(open_file(host, built, mode, file));
  if (listed == OpenResult::OPENED && opened_path != nullptr)
    *opened_path = built;
  return listed == OpenResult::MISSING ? OpenResult::REFUSED : listed;
}

std::string find_ignoring_case(Host& host, const std::string& base,
                               const std::string& rest) {
  std::string path = base + rest;
  if (host.entry(path) != Entry::MISSING) return path;
  return listed_path(host, base, rest);
}

}  // namespace kelpie::host
