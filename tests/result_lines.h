// The exact texts the program writes for each result code, as a POSIX build
// writes them: lines end in "\n". The whole-program tests give them the line
// end of the program under test (board_fixture.h); the fault test and the
// whole-run fuzz target, which run the program in process, take them as
// they stand.

#ifndef KELPIE_TESTS_RESULT_LINES_H_
#define KELPIE_TESTS_RESULT_LINES_H_

#include <iterator>

#include "result_code.h"

namespace kelpie::testing::lines {

// On the output, for result codes 1 to 4.
inline constexpr const char* SYNTAX =
    "1: Syntax error (Probably can't parse command line call).\n";
inline constexpr const char* NOT_FOUND = "2: User not found.\n";
inline constexpr const char* IO =
    "3: error reading or writing OKAPI data file\n";
inline constexpr const char* NO_FILES =
    "4: Can't find the necessary OKAPI files!\n";

// On standard error: the banner of a run that succeeded, the second message
// of codes 3 and 4, and the first line of the usage screen (code 5).
inline constexpr const char* BANNER = "\nKELPIE version " KELPIE_VERSION "\n";
inline constexpr const char* IO_MESSAGE =
    "\nI/O error with OKAPI data files!\n";
inline constexpr const char* NO_FILES_MESSAGE =
    "\nCan't find files; check system PATH.\n";
inline constexpr const char* USAGE_FIRST =
    "KELPIE version " KELPIE_VERSION "\n";
// On standard error after code 4's message, when a change was asked of a
// board that the run may only read.
inline constexpr const char* READ_ONLY =
    "USERFILE.DAT is read-only here: a change needs write access.\n";
// On standard error after the code's own text, when result lines meant for
// the caller could not be written.
inline constexpr const char* LOST = "Some result lines could not be written.\n";

// By result code 0 to 5: the line on the output, and the text on standard
// error (for code 5, how it begins).
inline constexpr const char* LINE_OF[] = {"", SYNTAX,   NOT_FOUND,
                                          IO, NO_FILES, ""};
inline constexpr const char* MESSAGE_OF[] = {
    BANNER, "", "", IO_MESSAGE, NO_FILES_MESSAGE, USAGE_FIRST};
static_assert(std::size(LINE_OF) == RESULT_CODE_COUNT &&
                  std::size(MESSAGE_OF) == RESULT_CODE_COUNT,
              "the tests' line tables have a row per result code");

}  // namespace kelpie::testing::lines

#endif  // KELPIE_TESTS_RESULT_LINES_H_
