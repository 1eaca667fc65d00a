#include "fields/command.h"

#include <cstdint>

#include "board/record_layout.h"
#include "result_code.h"

namespace kelpie {

std::optional<Operation> named_operation(char first) {
  // The operators in the order of their operations.
  static_assert(OP_SHOW == 0 && OP_SET == 1 && OP_ADD == 2 && OP_SUB == 3);
  constexpr char OPERATORS[] = ":=+-";
  for (int op = OP_SHOW; op <= OP_SUB; ++op)
    if (first == OPERATORS[op]) return static_cast<Operation>(op);
  return std::nullopt;
}

Command parse_command(const char* text) {
  std::optional<Operation> named = named_operation(text[0]);
  if (!named) fail(RC_SYNTAX);
  Operation op = *named;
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
