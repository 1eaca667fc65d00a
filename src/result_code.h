// Result codes and the one failure type, shared by every layer.
//
// A function above the host layer that meets a failure calls fail with the
// result code where it meets it, and fail does not return: the run ends
// through finish. So those functions return only on success. How fail
// reaches finish is the business of each build's driver (see
// driver/fail_*.cc). This header includes nothing of the program's own, so
// that any layer may use it.

#ifndef KELPIE_RESULT_CODE_H_
#define KELPIE_RESULT_CODE_H_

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
  // Not a code: how many there are, since it follows the last one. A new
  // code goes above it, and every table with a row per code (checked
  // against this count) then fails to build until it has the new row.
  RESULT_CODE_COUNT
};

// A failure on its way to finish, in the builds that carry it as an
// exception.
struct Failure {
  ResultCode code;
  // A further line for standard error, after the code's own message.
  std::string note;
};

// Ends the run with `code`; `note` is a further line for standard error,
// after the code's own message.
[[noreturn]] void fail(ResultCode code, std::string note = "");

}  // namespace kelpie

#endif  // KELPIE_RESULT_CODE_H_
