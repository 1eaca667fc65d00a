// One run of the program: the process-wide state, and the entry point that
// main hands the command line to.

#ifndef KELPIE_DRIVER_RUN_H_
#define KELPIE_DRIVER_RUN_H_

#include <cstddef>
#include <optional>
#include <string>

#include "board/board_files.h"
#include "board/record_layout.h"
#include "driver/breaks.h"
#include "driver/out_stream.h"
#include "host/host.h"

namespace kelpie {

// Index records read per block in the name scan, a setting of each build
// (KELPIE_NAME_SCAN_RECORDS): more records take fewer reads of a large index,
// fewer records take less memory.
inline constexpr int NAME_SCAN_RECORDS = KELPIE_NAME_SCAN_RECORDS;
static_assert(NAME_SCAN_RECORDS >= 1, "the name scan reads whole records");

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
  // KELPIE_LOCK_WAIT was read and is not a number of seconds: finish says so
  // in the run's last line on standard error.
  bool lock_wait_unreadable = false;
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
