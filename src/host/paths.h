// The platform's rules for the board's paths: where SYSPATHS.CFG is looked
// for, how a data directory written by the board maps onto this host, how a
// name is matched without regard to case, and the temporary output file.
// They reach the file system only through the Host they are given; each
// platform has its own paths_<platform>.cc.

#ifndef KELPIE_HOST_PATHS_H_
#define KELPIE_HOST_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kelpie::host {

inline constexpr std::size_t NOT_ON_PATH = static_cast<std::size_t>(-1);

// A folder searched for the board's configuration file.
struct SearchDir {
  std::string prefix;  // what a file name is appended to: empty, or ending
                       // in a separator
  // Where its entry stands in PATH's value, to name it when it fails: the
  // first byte and the length. The current directory, searched first, has
  // none.
  std::size_t entry_at = NOT_ON_PATH;
  std::size_t entry_size = 0;

  bool on_path() const { return entry_at != NOT_ON_PATH; }
};

// The folders searched for the board's configuration file, in order: the
// current directory first, then the entries of PATH.
std::vector<SearchDir> config_search_dirs(Host& host);
// How the rule set reads a PATH that is set and not empty: appends the
// folder of each of its entries to `dirs`, in order.
void add_path_dirs(Host& host, std::string_view path,
                   std::vector<SearchDir>* dirs);

// The PATH entry of a folder on PATH, as PATH gives it.
std::string path_entry(Host& host, const SearchDir& dir);

// A data directory as the board writes it, mapped onto this host: `base` is
// taken exactly as it stands, the components of `rest` are matched without
// regard to case where needed (see open_ignoring_case).
struct DataDir {
  std::string base;
  std::string rest;
  std::string missing_variable;  // set when a drive has no folder here
};
DataDir map_data_dir(Host& host, const std::string& dos_dir);

// The separator of a directory and a name under these rules, and the two
// joined with it.
extern const char DIR_SEPARATOR;
std::string join_path(const std::string& dir, const std::string& name);

enum class OpenResult {
  OPENED,
  MISSING,       // no entry of that name
  REFUSED,       // the entry exists but cannot be opened in that mode
  READ_ONLY,     // an UPDATE open met a read-only file (Opened::READ_ONLY)
  UNSEARCHABLE,  // the name cannot be looked up for another reason than
                 // that there is no such entry (a folder on the way that
                 // may not be searched)
};

// Opens base + rest. Each component of `rest` is first taken exactly as
// written; where no such entry exists, the entry of the same directory whose
// name equals it ignoring ASCII case is used (the first in byte order of the
// names). Sets *opened_path, where given, to the path that was opened.
OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file, std::string* opened_path = nullptr);

// What an open's answer is to open_ignoring_case: OPENED, MISSING and
// READ_ONLY as they stand, every other failure REFUSED.
OpenResult as_open_result(Opened opened);

// The first step of each path rule's open_ignoring_case: opens base + rest
// as written and, where that fails, asks the entry of its name why. REFUSED
// where the entry exists, UNSEARCHABLE where the name cannot be looked up
// (a folder on the way that may not be searched), MISSING where there is
// no entry. The DOS rules ask after every failed open, since an open can
// also miss a name that cannot exist (one holding a quote or a "*"); the
// POSIX rules take an open's MISSING as it stands.
OpenResult open_asking_entry(Host& host, const std::string& base,
                             const std::string& rest, OpenMode mode,
                             File* file);
OpenResult open_asking_entry_unless_missing(Host& host, const std::string& base,
                                            const std::string& rest,
                                            OpenMode mode, File* file);

// The path by which open_ignoring_case would reach the entry base + rest,
// without opening it: empty when no such entry is found.
std::string find_ignoring_case(Host& host, const std::string& base,
                               const std::string& rest);

// Creates a fresh temporary file in the current directory: one with no name
// at all where the system makes such files (`name` is then empty), else
// "TMP<n>.$$$", n counting up from 1, which never reuses an existing entry
// or follows a link. Answers OPENED, or what the last try met when none
// could be created.
Opened create_temp_file(Host& host, File* file, std::string* name);

}  // namespace kelpie::host

#endif  // KELPIE_HOST_PATHS_H_
