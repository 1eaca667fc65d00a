#include "board/board_files.h"

#include "dos_text.h"
#include "host/paths.h"
#include "result_code.h"

namespace kelpie {
namespace {

constexpr const char* CONFIG_NAME = "SYSPATHS.CFG";
constexpr const char* INDEX_NAME = "USERFILE.IDX";
constexpr const char* DATA_NAME = "USERFILE.DAT";

// What the system tells of an open board file, which must be a regular file:
// a folder, a FIFO, a socket or a device counts as a file that cannot be
// opened.
host::FileInfo regular_file_info(const host::File& file) {
  host::FileInfo info;
  if (!file.host().info(file.handle(), &info) || !info.regular)
    fail(RC_NO_FILES);
  return info;
}

// The first SYSPATHS.CFG of the search, opened for reading. The search
// stops at the first entry of that name, even one that cannot be opened.
// A folder where the name cannot be looked up (one that this user may not
// search) stops it too: the search never falls through to a board further
// along the PATH.
host::File open_config(host::Host& host) {
  for (const host::SearchDir& dir : host::config_search_dirs(host)) {
    host::File file;
    switch (host::open_ignoring_case(host, dir.prefix, CONFIG_NAME,
                                     host::OpenMode::READ, &file)) {
      case host::OpenResult::OPENED:
        return file;
      case host::OpenResult::FAILED:
      case host::OpenResult::READ_ONLY:  // only an update's answer
        fail(RC_NO_FILES);
      case host::OpenResult::UNSEARCHABLE:
        if (dir.on_path())
          fail(RC_NO_FILES, path_entry(host, dir) +
                                ": this folder on PATH cannot be searched.\n");
        fail(RC_NO_FILES);
      case host::OpenResult::MISSING:
        break;
    }
  }
  fail(RC_NO_FILES);
}

// Takes the identity of a board file that has just been opened. A board
// file that is standard output or standard error ends the run before a byte
// of it is read or written.
void take_identity(const host::File& file, const StandardStreams& streams,
                   const BoardFiles& files, host::FileInfo* info) {
  *info = regular_file_info(file);
  if (files.is_board_file(streams.out) || files.is_board_file(streams.err))
    fail(RC_NO_FILES);
}

host::OpenResult open_in_data_dir(host::Host& host, const host::DataDir& dir,
                                  const char* name, host::OpenMode mode,
                                  host::File* file) {
  return host::open_ignoring_case(host, dir.base,
                                  host::join_path(dir.rest, name), mode, file);
}

}  // namespace

std::string trim_data_dir(const char (&raw)[CONFIG_DIR_SIZE]) {
  // The trim starts at the end of the 40 bytes, not at the first zero byte,
  // and walks back over the zero bytes too.
  std::size_t end = trimmed_length(raw, CONFIG_DIR_SIZE);
  std::string dir;
  for (std::size_t i = 0; i < end && raw[i] != '\0'; ++i) dir += raw[i];
  return dir;
}

void open_board_files(host::Host& host, const StandardStreams& streams,
                      bool shows_only, BoardFiles* files) {
  std::string data_dir;
  {
    host::File config = open_config(host);
    take_identity(config, streams, *files, &files->config_info);
    char raw[CONFIG_DIR_SIZE];
    if (!config.read_exactly(CONFIG_DIR_OFFSET, raw, sizeof raw)) fail(RC_IO);
    data_dir = trim_data_dir(raw);
  }
  host::DataDir dir = host::map_data_dir(host, data_dir);
  if (!dir.missing_variable.empty())
    fail(RC_NO_FILES, dir.missing_variable + " is not set.\n");
  if (open_in_data_dir(host, dir, INDEX_NAME, host::OpenMode::READ,
                       &files->index_file) != host::OpenResult::OPENED)
    fail(RC_NO_FILES);
  take_identity(files->index_file, streams, *files, &files->index_info);
  host::OpenResult data = open_in_data_dir(
      host, dir, DATA_NAME, host::OpenMode::UPDATE, &files->data_file);
  if (data != host::OpenResult::OPENED) {
    // A read-only board (a CD-ROM, a read-only share, a backup) serves a
    // run that only shows. Held by a stream that denies other writers
    // (cmd.exe's ">>" on Windows), USERFILE.DAT still opens for reading
    // too: known by its identity, such a stream gets no byte of the
    // failure.
    bool read = open_in_data_dir(host, dir, DATA_NAME, host::OpenMode::READ,
                                 &files->data_file) == host::OpenResult::OPENED;
    if (read)
      take_identity(files->data_file, streams, *files, &files->data_info);
    if (!read || !shows_only || data != host::OpenResult::READ_ONLY)
      fail(RC_NO_FILES);
    return;
  }
  take_identity(files->data_file, streams, *files, &files->data_info);
}

bool BoardFiles::is_board_file(const host::FileInfo& info) const {
  // Only regular files are board files, and only those opened so far have
  // an identity.
  auto is = [&info](const host::FileInfo& board) {
    return board.regular && info.same_file(board);
  };
  return info.regular && (is(config_info) || is(index_info) || is(data_info));
}

}  // namespace kelpie
