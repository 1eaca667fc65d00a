#include "board/board_files.h"

#include "host/paths.h"
#include "result_code.h"

namespace kelpie {
namespace {

constexpr const char* CONFIG_NAME = "SYSPATHS.CFG";
constexpr const char* INDEX_NAME = "USERFILE.IDX";
constexpr const char* DATA_NAME = "USERFILE.DAT";

// The first SYSPATHS.CFG of the search, opened for reading. The search
// stops at the first entry of that name, even one that cannot be opened.
host::File open_config(host::Host& host) {
  for (const std::string& dir : host::config_search_dirs(host)) {
    host::File file;
    switch (host::open_ignoring_case(host, dir, CONFIG_NAME,
                                     host::OpenMode::kRead, &file)) {
      case host::OpenResult::kOpened:
        return file;
      case host::OpenResult::kFailed:
        fail(RC_NO_FILES);
      case host::OpenResult::kMissing:
        break;
    }
  }
  fail(RC_NO_FILES);
}

std::string read_data_dir(host::Host& host) {
  host::File config = open_config(host);
  char raw[CONFIG_DIR_SIZE];
  if (!config.read_exactly(CONFIG_DIR_OFFSET, raw, sizeof raw)) fail(RC_IO);
  return trim_data_dir(raw);
}

}  // namespace

std::string trim_data_dir(const char (&raw)[CONFIG_DIR_SIZE]) {
  int end = CONFIG_DIR_SIZE;
  while (end > 0 && static_cast<signed char>(raw[end - 1]) < 33) --end;
  std::string dir;
  for (int i = 0; i < end && raw[i] != '\0'; ++i) dir += raw[i];
  return dir;
}

BoardFiles open_board_files(host::Host& host) {
  host::DataDir dir = host::map_data_dir(host, read_data_dir(host));
  if (!dir.missing_variable.empty())
    fail(RC_NO_FILES, dir.missing_variable + " is not set.\n");

  BoardFiles files;
  if (host::open_ignoring_case(host, dir.base,
                               host::join_path(dir.rest, INDEX_NAME),
                               host::OpenMode::kRead,
                               &files.index_file) != host::OpenResult::kOpened)
    fail(RC_NO_FILES);

  if (host::open_ignoring_case(host, dir.base,
                               host::join_path(dir.rest, DATA_NAME),
                               host::OpenMode::kUpdate,
                               &files.data_file) != host::OpenResult::kOpened)
    fail(RC_NO_FILES);
  return files;
}

}  // namespace kelpie
