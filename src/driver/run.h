// One run of the program: the process-wide state, and the entry point that
// main hands the command line to.

#ifndef KELPIE_DRIVER_RUN_H_
#define KELPIE_DRIVER_RUN_H_

#include <cstddef>
#include <optional>
#include <string>

#include "board/board_files.h"
#include "board/journal.h"
#include "board/record_layout.h"
#include "board/user_record.h"
#include "driver/breaks.h"
#include "driver/out_stream.h"
#include "host/host.h"

namespace kelpie {

// Index records read per block in the name scan, a setting of each build
// (KELPIE_NAME_SCAN_RECORDS): more records take fewer reads of a large index,
// fewer records take less memory.
inline constexpr int NAME_SCAN_RECORDS = KELPIE_NAME_SCAN_RECORDS;
static_assert(NAME_SCAN_RECORDS >= 1, "the name scan reads whole records");

// Bytes of the journal written or read per call, a setting of each build
// (KELPIE_JOURNAL_BLOCK).
inline constexpr std::size_t JOURNAL_BLOCK_SIZE = KELPIE_JOURNAL_BLOCK;
static_assert(JOURNAL_BLOCK_SIZE >= journal::LARGEST_ENTRY,
              "the journal's buffer holds an entry");

// Records of USERFILE.DAT that a changing set run's check reads per call, a
// setting of each build (KELPIE_RECORD_BLOCK): 1 reads each field on its
// own, and takes no buffer.
inline constexpr int RECORD_BLOCK_RECORDS = KELPIE_RECORD_BLOCK;
static_assert(RECORD_BLOCK_RECORDS >= 1, "a block holds whole records");
inline constexpr std::size_t RECORD_BLOCK_BYTES =
    RECORD_BLOCK_RECORDS > 1
        ? std::size_t{RECORD_BLOCK_RECORDS} * USER_RECORD_SIZE
        : 1;

// The journal of a run that changes a set of users, from the moment it is
// made to its end (journal_run.h).
struct JournalRun {
  enum Stage {
    NONE,
    WRITING,  // USERFILE.JN$ is being written: a failure deletes it
    // From the rename to USERFILE.JNL to its invalidation: a failure undoes
    // the run.
    WHOLE,
    ENDED,  // made invalid: whatever follows changes nothing
  };
  Stage stage = NONE;
  JournalPaths paths;
  host::File file;             // USERFILE.JN$ as written, then USERFILE.JNL
  JournalSize length = 0;      // in bytes, once whole
  std::uint32_t check = 0;     // its check value
  bool check_written = false;  // the run began to make it invalid
  // How far the writes got: the entries reached, the record that the run
  // holds locked, the entry whose write is being made, while it is made.
  OwnJournal own;
  std::int32_t wait_ms = 0;  // for another program's locks, in an undo
  // The line that an undo of the run says, when it succeeds.
  const char* stop_note = nullptr;
};

struct Run {
  explicit Run(host::Host& h)
      : host(h), std_out(h, h.std_output()), std_err(h, h.std_error()) {}

  host::Host& host;
  const char* prog_name = "";
  OutStream std_out;                    // standard output
  host::File option_file;               // the "/" or "." option's file
  std::optional<OutStream> option_out;  // the stream over it, once open
  OutStream std_err;                    // standard error
  std::string temp_name;    // the "." option's file, which leaves its folder
                            // by itself
  bool discarding = false;  // the "." option: the lines are thrown away
  // Standard output was open when the run started: a standard output that
  // the caller closed takes no line, and loses none.
  bool std_out_open_at_start = true;
  StandardStreams streams;  // what the system tells of std_out and std_err
  BoardFiles board;         // data_file is open once found
  // The record locks of a changing set run and of an undo.
  RecordLocks record_locks{board.data_file, board.data_path};
  // KELPIE_LOCK_WAIT was read and is not a number of seconds: finish says so
  // in the run's last line on standard error.
  bool lock_wait_unreadable = false;
  // The run holds the guard of the board's changes (a lock was taken).
  bool guarded = false;
  JournalRun journal;
  // Lines that finish writes after a failure's own note: of a change of a
  // set of users that failed and was undone, or not (set by finish itself,
  // which allocates nothing); and of a journal that an earlier run left.
  const char* change_note = "";
  std::string undo_note;
  // The journal's buffer: of static storage, as the name scan's.
  static unsigned char journal_block[JOURNAL_BLOCK_SIZE];
  // The records that a changing set run's check reads ahead: of static
  // storage too, touched only by such a run.
  static unsigned char record_block[RECORD_BLOCK_BYTES];
  BreakState breaks;  // Ctrl-C on DOS, as the run acts on it (breaks.h)
  // The name scan's buffer: of static storage, so that the lookup cannot run
  // out of memory, and so that a lookup by number touches none of it.
  static char name_scan[NAME_SCAN_RECORDS * INDEX_RECORD_SIZE];

  // Where result lines go: the option's file once it is open, else
  // standard output.
  OutStream& result_out() { return option_out ? *option_out : std_out; }
};

// Runs the command line and returns the exit status. Every path, success or
// failure, ends in finish.
int run_main(int argc, char** argv, host::Host& host);

// Runs the steps of a run and ends it through finish: with the code of the
// failure that ends it on the way, else with RC_OK. Returns the exit status,
// unless the build ends the process at the failure itself. Each build
// defines it beside fail(), in driver/fail_<build>.cc.
using RunSteps = void (*)(Run& run, int argc, char** argv);
int run_to_finish(Run& run, RunSteps steps, int argc, char** argv);

}  // namespace kelpie

#endif  // KELPIE_DRIVER_RUN_H_
