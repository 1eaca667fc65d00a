#include "fields/command.h"

#include <cstdint>

#include "board/record_layout.h"
#include "result_code.h"

namespace kelpie {

Command parse_command(const char* text) {
  Operation op;
  switch (text[0]) {
    case ':':
      op = OP_SHOW;
      break;
    case '=':
      op = OP_SET;
      break;
    case '+':
      op = OP_ADD;
      break;
    case '-':
      op = OP_SUB;
      break;
    default:
      fail(RC_SYNTAX);
  }
  // The field number is read as the board's 16-bit numbers are: it wraps.
  std::uint16_t number = 0;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') fail(RC_SYNTAX);
    number = static_cast<std::uint16_t>(number * 10 + (*p - '0'));
  }
  auto field = static_cast<std::int16_t>(number);
  if (field == 0) return {OP_USER_NUMBER, NO_FIELD};
  if (field > FIELD_COUNT || field < 0) fail(RC_SYNTAX);
  if ((op == OP_ADD || op == OP_SUB) && !FIELD_TABLE[field - 1].adds)
    fail(RC_SYNTAX);
  return {op, field - 1};
}

}  // namespace kelpie
