#include "driver/result_lines.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "board/record_layout.h"

namespace kelpie {
namespace {

// What a result code writes when a run ends with it: its line on the
// output stream and its message on standard error.
struct FailureRow {
  ResultCode code;
  const char* line;
  const char* message;
};

// A row per result code, in the order of the codes, so that a code is its
// row's index.
constexpr FailureRow FAILURES[] = {
    {RC_OK, "", ""},  // a success writes no failure line
    {RC_SYNTAX, "1: Syntax error (Probably can't parse command line call).\n",
     ""},
    {RC_NO_USER, "2: User not found.\n", ""},
    {RC_IO, "3: error reading or writing OKAPI data file\n",
     "\nI/O error with OKAPI data files!\n"},
    {RC_NO_FILES, "4: Can't find the necessary OKAPI files!\n",
     "\nCan't find files; check system PATH.\n"},
    {RC_USAGE, "", ""},  // the usage screen, or a refusal's note, says it
};

constexpr bool rows_in_code_order() {
  for (std::size_t i = 0; i < std::size(FAILURES); ++i)
    if (FAILURES[i].code != static_cast<int>(i)) return false;
  return true;
}
static_assert(std::size(FAILURES) == RESULT_CODE_COUNT,
              "the failure table has a row per result code");
static_assert(rows_in_code_order(), "each failure row stands at its code");

}  // namespace

void write_value_line(OutStream& out, std::string value) {
  out.write("0 " + std::move(value) + "\n");
}

void write_value_line(OutStream& out, std::int16_t number) {
  write_value_line(out, std::to_string(number));
}

void write_confirmation(OutStream& out, int field_number) {
  // Made in place, with no allocation: a run over a set writes one for
  // every change.
  static_assert(FIELD_COUNT < 100, "a field's number has two digits at most");
  static constexpr std::string_view HEAD = "0 :User record field ",
                                    TAIL = " successfully updated!\n";
  char line[HEAD.size() + 2 + TAIL.size()];
  char* p = line + HEAD.copy(line, HEAD.size());
  if (field_number >= 10) *p++ = static_cast<char>('0' + field_number / 10);
  *p++ = static_cast<char>('0' + field_number % 10);
  p += TAIL.copy(p, TAIL.size());
  out.write(std::string_view(line, static_cast<std::size_t>(p - line)));
}

void write_failure_line(OutStream& out, ResultCode code) {
  out.write(FAILURES[code].line);
}

void write_failure_message(OutStream& err, ResultCode code) {
  err.write(FAILURES[code].message);
}

}  // namespace kelpie
