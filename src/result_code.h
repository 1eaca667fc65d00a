// Result codes and the one failure type, shared by every layer.
//
// A function that meets a failure throws Failure with the result code where
// it meets it; the driver catches it once and ends the run through finish.
// So every function returns only on success. This header includes nothing
// of the program's own, so that any layer may use it.

#ifndef KELPIE_RESULT_CODE_H_
#define KELPIE_RESULT_CODE_H_

#include <string>
#include <utility>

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

struct Failure {
  ResultCode code;
  // A further line for standard error, after the code's own message.
  std::string note;
};

[[noreturn]] inline void fail(ResultCode code, std::string note = "") {
  throw Failure{code, std::move(note)};
}

}  // namespace kelpie

#endif  // KELPIE_RESULT_CODE_H_
