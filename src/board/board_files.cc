#include "board/board_files.h"

#include <string>
#include <utility>

#include "dos_text.h"
#include "host/paths.h"
#include "result_code.h"
#include "run_notes.h"

namespace kelpie {
namespace {

// A board file that is not open, known by its path where the entry is
// there: one that could not be opened, or whose turn has not come when the
// run fails. One that is open is known by its handle already.
void take_identity_by_path(host::Host& host, const std::string& base,
                           const std::string& rest, host::FileInfo* info) {
  if (info->regular) return;
  std::string path = host::find_ignoring_case(host, base, rest);
  host::FileInfo found;
  if (!path.empty() && host.identity(path, &found)) *info = found;
}

// Where the search for SYSPATHS.CFG stopped.
struct ConfigFound {
  // How the open of the first entry of that name answered; MISSING when
  // there is none.
  host::OpenResult opened = host::OpenResult::MISSING;
  host::SearchDir dir;  // the folder where it stopped
};

// Opens the first SYSPATHS.CFG of the search for reading. The search stops
// at the first entry of that name, even one that cannot be opened. A
// folder where the name cannot be looked up (one that this user may not
// search) stops it too: the search never falls through to a board further
// along the PATH.
ConfigFound search_config(host::Host& host, host::File* file) {
  ConfigFound found;
  for (host::SearchDir& dir : host::config_search_dirs(host)) {
    found.opened = host::open_ignoring_case(host, dir.prefix, CONFIG_NAME,
                                            host::OpenMode::READ, file);
    if (found.opened != host::OpenResult::MISSING) {
      found.dir = std::move(dir);
      break;
    }
  }
  return found;
}

// The first SYSPATHS.CFG of the search, opened for reading.
host::File open_config(host::Host& host, BoardFiles* files) {
  host::File file;
  ConfigFound found = search_config(host, &file);
  switch (found.opened) {
    case host::OpenResult::OPENED:
      return file;
    case host::OpenResult::REFUSED:
    case host::OpenResult::READ_ONLY:  // only an update's answer
      take_identity_by_path(host, found.dir.prefix, CONFIG_NAME,
                            &files->config_info);
      fail(RC_NO_FILES);
    case host::OpenResult::UNSEARCHABLE:
      if (found.dir.on_path())
        fail(RC_NO_FILES,
             path_entry(host, found.dir) + notes::PATH_FOLDER_UNSEARCHABLE);
      fail(RC_NO_FILES);
    case host::OpenResult::MISSING:
      break;
  }
  fail(RC_NO_FILES);
}

// The data directory that SYSPATHS.CFG names; false when the file is too
// short to name one.
bool read_data_dir(const host::File& config, std::string* data_dir) {
  char raw[CONFIG_DIR_SIZE];
  if (!config.read_exactly(CONFIG_DIR_OFFSET, raw, sizeof raw)) return false;
  *data_dir = trim_data_dir(raw);
  return true;
}

// USERFILE.IDX and USERFILE.DAT of the data directory, each known by its
// path where its entry is there, unless it is open already.
void take_data_identities(host::Host& host, const host::DataDir& dir,
                          BoardFiles* files) {
  const struct {
    const char* name;
    host::FileInfo* info;
  } unopened[] = {{INDEX_NAME, &files->index_info},
                  {DATA_NAME, &files->data_info}};
  for (const auto& file : unopened)
    take_identity_by_path(host, dir.base, host::join_path(dir.rest, file.name),
                          file.info);
}

// Takes the identity of a board file that has just been opened. False when
// the run must end before a byte of it is read or written: it is not a
// regular file (a folder, a FIFO, a socket or a device counts as a file
// that cannot be opened), or it is standard output or standard error.
bool take_identity(const host::File& file, const StandardStreams& streams,
                   const BoardFiles& files, host::FileInfo* info) {
  if (!file.host().info(file.handle(), info) || !info->regular) {
    *info = {};
    return false;
  }
  return !files.is_board_file(streams.out) && !files.is_board_file(streams.err);
}

// Ends the run once the data directory is known: USERFILE.IDX and
// USERFILE.DAT, open or not, are then known to the streams' comparison.
[[noreturn]] void fail_in_data_dir(host::Host& host, const host::DataDir& dir,
                                   BoardFiles* files, ResultCode code,
                                   const char* note = "") {
  take_data_identities(host, dir, files);
  fail(code, note);
}

// What the system tells of a standard stream, and whether it is a regular
// file named like a board file.
void take_stream(host::Host& host, host::Handle stream, host::FileInfo* info,
                 bool* named) {
  if (!host.info(stream, info)) {
    *info = {};
    return;
  }
  std::string name;
  *named = info->regular && host.handle_name(stream, &name) &&
           named_like_board_file(name);
}

host::OpenResult open_in_data_dir(host::Host& host, const host::DataDir& dir,
                                  const char* name, host::OpenMode mode,
                                  host::File* file,
                                  std::string* opened_path = nullptr) {
  return host::open_ignoring_case(
      host, dir.base, host::join_path(dir.rest, name), mode, file, opened_path);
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
  files->looked_for = true;
  std::string data_dir;
  {
    host::File config = open_config(host, files);
    if (!take_identity(config, streams, *files, &files->config_info))
      fail(RC_NO_FILES);
    if (!read_data_dir(config, &data_dir)) fail(RC_IO);
  }
  host::DataDir dir = host::map_data_dir(host, data_dir);
  if (!dir.missing_variable.empty())
    fail(RC_NO_FILES, dir.missing_variable + notes::VARIABLE_NOT_SET);
  if (open_in_data_dir(host, dir, INDEX_NAME, host::OpenMode::READ,
                       &files->index_file) != host::OpenResult::OPENED ||
      !take_identity(files->index_file, streams, *files, &files->index_info))
    fail_in_data_dir(host, dir, files, RC_NO_FILES);
  host::OpenResult data =
      open_in_data_dir(host, dir, DATA_NAME, host::OpenMode::UPDATE,
                       &files->data_file, &files->data_path);
  if (data != host::OpenResult::OPENED) {
    // A read-only board (a CD-ROM, a read-only share, a backup) serves a
    // run that only shows. Held by a stream that denies other writers
    // (cmd.exe's ">>" on Windows), USERFILE.DAT does not open for update:
    // known by its path, such a stream gets no byte of the failure.
    bool read = open_in_data_dir(host, dir, DATA_NAME, host::OpenMode::READ,
                                 &files->data_file,
                                 &files->data_path) == host::OpenResult::OPENED;
    if (!read || data != host::OpenResult::READ_ONLY)
      fail_in_data_dir(host, dir, files, RC_NO_FILES);
    files->data_read_only = true;
  }
  if (!take_identity(files->data_file, streams, *files, &files->data_info))
    fail_in_data_dir(host, dir, files, RC_NO_FILES);
  // A change cannot be made on a board that this run may only read, which
  // "check system PATH" alone does not tell from a missing file.
  if (data != host::OpenResult::OPENED && !shows_only)
    fail_in_data_dir(host, dir, files, RC_NO_FILES, notes::DATA_FILE_READ_ONLY);
}

void find_board_files(host::Host& host, BoardFiles* files) {
  host::File config;
  ConfigFound found = search_config(host, &config);
  if (found.opened == host::OpenResult::REFUSED ||
      found.opened == host::OpenResult::READ_ONLY)
    take_identity_by_path(host, found.dir.prefix, CONFIG_NAME,
                          &files->config_info);
  host::FileInfo info;
  if (found.opened != host::OpenResult::OPENED ||
      !host.info(config.handle(), &info) || !info.regular)
    return;
  files->config_info = info;
  std::string data_dir;
  if (!read_data_dir(config, &data_dir)) return;
  host::DataDir dir = host::map_data_dir(host, data_dir);
  if (dir.missing_variable.empty()) take_data_identities(host, dir, files);
}

bool named_like_board_file(std::string_view name) {
  for (std::string_view board :
       {CONFIG_NAME, INDEX_NAME, DATA_NAME, JOURNAL_NAME, NEW_JOURNAL_NAME,
        KEPT_JOURNAL_NAME}) {
    if (name.size() != board.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && to_upper_ascii(name[i]) == board[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

void take_standard_streams(host::Host& host, StandardStreams* streams) {
  take_stream(host, host.std_output(), &streams->out, &streams->out_named);
  take_stream(host, host.std_error(), &streams->err, &streams->err_named);
}

bool BoardFiles::is_board_file(const host::FileInfo& info) const {
  // Only regular files are board files, and only those opened so far have
  // an identity.
  auto is = [&info](const host::FileInfo& board) {
    return board.regular && info.same_file(board);
  };
  return info.regular && (is(config_info) || is(index_info) || is(data_info) ||
                          is(journal_info));
}

}  // namespace kelpie
