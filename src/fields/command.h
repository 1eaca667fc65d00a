// Command phrases and the command loop.
//
// A phrase is an operator (":" show, "=" set, "+" add, "-" subtract) and a
// field number; set, add and subtract take the next argument as their value.
// A phrase becomes one command code, operation * 100 + field index, or
// CMD_USER_NUMBER for field number 0.

#ifndef KELPIE_FIELDS_COMMAND_H_
#define KELPIE_FIELDS_COMMAND_H_

#include <cstdint>

#include "fields/field_access.h"

namespace kelpie {

enum Operation : std::int16_t {
  OP_SHOW = 0,
  OP_SET = 1,
  OP_ADD = 2,
  OP_SUB = 3
};
inline constexpr std::int16_t CMD_USER_NUMBER = -1;

// The command code of a phrase. Fails with RC_SYNTAX for an unknown
// operator, a non-digit after it, a field number above 66 or negative (after
// the 16-bit wrap), and "+" or "-" on a field that refuses them.
std::int16_t parse_command(const char* text);

// Runs the phrases argv[first] to argv[argc - 1] in order against the user.
// Each phrase is parsed when its turn comes, so the phrases before a failing
// one keep their effect.
void run_commands(FieldContext& ctx, int argc, char** argv, int first,
                  std::int16_t user);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_COMMAND_H_
