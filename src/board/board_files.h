// Finding and opening the board's files.
//
// SYSPATHS.CFG is found in the current directory, else along PATH; bytes 80
// to 119 of it name the board's data directory, which holds USERFILE.IDX
// (the user index) and USERFILE.DAT (the user records).

#ifndef KELPIE_BOARD_BOARD_FILES_H_
#define KELPIE_BOARD_BOARD_FILES_H_

#include <string>
#include <string_view>

#include "board/record_layout.h"
#include "host/host.h"

namespace kelpie {

// The board's files, by the names DOS gives them.
inline constexpr const char CONFIG_NAME[] = "SYSPATHS.CFG";
inline constexpr const char INDEX_NAME[] = "USERFILE.IDX";
inline constexpr const char DATA_NAME[] = "USERFILE.DAT";
// The journal of a run that changes a set of users, beside USERFILE.DAT
// (journal.h): as it is written, once it is whole, and set aside.
inline constexpr const char NEW_JOURNAL_NAME[] = "USERFILE.JN$";
inline constexpr const char JOURNAL_NAME[] = "USERFILE.JNL";
inline constexpr const char KEPT_JOURNAL_NAME[] = "USERFILE.JNX";

struct BoardFiles {
  // USERFILE.IDX, open for reading: the user lookup reads it next, so it is
  // opened once for the check and the lookup.
  host::File index_file;
  // USERFILE.DAT, open for reading and writing; for reading only when the
  // file is read-only and the run only shows.
  host::File data_file;
  // The path by which USERFILE.DAT was opened: its folder holds the
  // journal of a run over a set of users (journal.h).
  std::string data_path;
  // USERFILE.DAT is open for reading only: it or its medium is read-only.
  bool data_read_only = false;
  // The identities of the three files, to know them by any other name; each
  // is taken as soon as its file is open (regular only from then on). The
  // journal's, where one was found, is taken when it is opened.
  host::FileInfo config_info, index_info, data_info, journal_info;
  // open_board_files has begun: each file it met was compared with the
  // standard streams as soon as its path was known.
  bool looked_for = false;

  // Whether the file is SYSPATHS.CFG, USERFILE.IDX, USERFILE.DAT or the
  // journal, of those opened so far.
  bool is_board_file(const host::FileInfo& info) const;
};

// What the system tells of standard output and standard error; not regular
// for a stream that is no disk file or that the system tells nothing of.
struct StandardStreams {
  host::FileInfo out, err;
  // The stream is a regular file named like a board file, which no identity
  // may show (another mount of the board's folder, a drive whose folder the
  // run never learns): it gets no byte.
  bool out_named = false, err_named = false;
};

// Whether `name`, the last name of a file's path, is SYSPATHS.CFG,
// USERFILE.IDX or USERFILE.DAT, or a name of the journal (USERFILE.JNL,
// USERFILE.JN$ or USERFILE.JNX), in any case.
bool named_like_board_file(std::string_view name);

// Finds the files as open_board_files does, for a run that ends before it
// looks for them, so that a standard stream that is one of them can be
// known: SYSPATHS.CFG is opened for reading, and USERFILE.IDX and
// USERFILE.DAT are known by their paths, never opened. Each file found
// takes its identity into `files`. It never fails: where open_board_files
// would fail, the files not met by then stay unknown, and nothing is said.
void find_board_files(host::Host& host, BoardFiles* files);

// What the system tells of standard output and standard error, and whether
// each is named like a board file, where the system names a handle's file.
void take_standard_streams(host::Host& host, StandardStreams* streams);

// Cuts the data directory text read from SYSPATHS.CFG: walking back from the
// end of the 40 bytes, every byte that the trim removes (dos_text.h) becomes
// zero, up to the last one that stays; the text then ends at its first zero
// byte.
std::string trim_data_dir(const char (&raw)[CONFIG_DIR_SIZE]);

// Finds the files, opens USERFILE.IDX for reading and USERFILE.DAT for
// update, into `files`, which holds each file's identity as soon as it is
// open. A run that `shows_only` takes a USERFILE.DAT that is read-only, or
// on a read-only medium, for reading; a run that changes fails there with
// RC_NO_FILES and a note that says so. Fails with RC_NO_FILES when a file
// cannot be found or opened so or is not a regular file, or, as soon as it
// is open, is one of `streams`; RC_IO when SYSPATHS.CFG is too short.
// Before it fails, each board file whose path is known but that is not
// open (it failed to open, or its turn had not come) takes its identity by
// its path, so that a stream that is that file gets no byte of the failure
// either.
void open_board_files(host::Host& host, const StandardStreams& streams,
                      bool shows_only, BoardFiles* files);

}  // namespace kelpie

#endif  // KELPIE_BOARD_BOARD_FILES_H_
