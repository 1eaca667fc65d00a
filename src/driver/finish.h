// Result codes, the one failure type, and the end of every run.
//
// A function that meets a failure throws Failure with the result code where
// it meets it; the driver catches it once and ends the run through finish.
// So every function returns only on success.

#ifndef KELPIE_DRIVER_FINISH_H_
#define KELPIE_DRIVER_FINISH_H_

#include <string>

namespace kelpie {

// The result of a run: the first token of its failure line and the exit
// status of the process.
enum ResultCode : int {
  RC_OK = 0,
  RC_SYNTAX = 1,    // the command line cannot be parsed
  RC_NO_USER = 2,   // the user identifier matches no user
  RC_IO = 3,        // a seek, read or write on a board file failed
  RC_NO_FILES = 4,  // a board file cannot be found or opened
  RC_USAGE = 5,     // usage requested, or too few arguments
};

inline constexpr const char* VERSION_TEXT = "1.35";

struct Failure {
  ResultCode code;
  // A further line for standard error, after the code's own message.
  std::string note;
};

[[noreturn]] inline void fail(ResultCode code, std::string note = "") {
  throw Failure{code, std::move(note)};
}

struct Run;

// Writes the messages of the code, closes the run's files, deletes the
// temporary output file, and returns the exit status (the code itself).
int finish(Run& run, ResultCode code, const std::string& note = "");

}  // namespace kelpie

#endif  // KELPIE_DRIVER_FINISH_H_
