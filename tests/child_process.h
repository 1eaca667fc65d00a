// Test support: starting a program as a child process with the standard
// streams, user, limits and deadline that RunOptions ask for, and collecting
// what it showed. The native runs of TempBoard::run and the Wine runner both
// start their program through start_process.

#ifndef KELPIE_TESTS_CHILD_PROCESS_H_
#define KELPIE_TESTS_CHILD_PROCESS_H_

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {

// One start of a program: the file executed, its argument vector (argv[0]
// first), its whole environment and the folder it starts in.
struct Launch {
  std::string exec_path;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string cwd;
  // The files of Stream::APPEND and Stream::READ_WRITE, for standard
  // output and standard error.
  std::string out_file, err_file;
};

// Starts `launch` with the streams, user, file-size limit and deadline of
// `options`, and waits for it to end (or kills it at the deadline).
Result start_process(const Launch& launch, const RunOptions& options);

// The program under test ($KELPIE_BINARY). With `shared`, a copy of it in a
// folder of its own that every user can read and that keeps one stable name
// for the whole test process.
const std::string& program_under_test(bool shared);

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_CHILD_PROCESS_H_
