// Command phrases: an operator (":" show, "=" set, "+" add, "-" subtract)
// and a field number. Set, add and subtract take the next argument as their
// value; field number 0 asks for the user's number and takes none.

#ifndef KELPIE_FIELDS_COMMAND_H_
#define KELPIE_FIELDS_COMMAND_H_

#include <optional>

namespace kelpie {

enum Operation {
  OP_SHOW,
  OP_SET,
  OP_ADD,
  OP_SUB,
  OP_USER_NUMBER,  // field number 0, whatever the operator
};

inline constexpr int NO_FIELD = -1;

struct Command {
  Operation op;
  // The field index (field number - 1); NO_FIELD for OP_USER_NUMBER, which
  // names no row of the field table.
  int index;
  friend bool operator==(const Command&, const Command&) = default;
};

// The operation that a phrase's first byte names, read alone (":" show, "="
// set, "+" add, "-" subtract): "=0" names a set, although its command shows
// the user's number. Nothing for a byte that names none. It never fails, so
// a run may sort its phrases before anything else is read.
std::optional<Operation> named_operation(char first);

// Whether an operation writes a field.
constexpr bool writes_field(Operation op) {
  return op == OP_SET || op == OP_ADD || op == OP_SUB;
}

// The command of a phrase. Fails with RC_SYNTAX for an unknown operator, a
// non-digit after it, a field number above 66 or negative (after the 16-bit
// wrap), and "+" or "-" on a field that refuses them.
Command parse_command(const char* text);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_COMMAND_H_
