#include "fields/command.h"

#include <string>

#include "driver/finish.h"
#include "fields/value_text.h"

namespace kelpie {

std::int16_t parse_command(const char* text) {
  std::int16_t op;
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
  std::uint16_t number = 0;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') fail(RC_SYNTAX);
    number = static_cast<std::uint16_t>(number * 10 + (*p - '0'));
  }
  auto field = static_cast<std::int16_t>(number);
  if (field == 0) return CMD_USER_NUMBER;
  if (field > FIELD_COUNT || field < 0) fail(RC_SYNTAX);
  if (op >= OP_ADD && field_arith[field - 1] == 0) fail(RC_SYNTAX);
  return static_cast<std::int16_t>(op * 100 + field - 1);
}

void run_commands(FieldContext& ctx, int argc, char** argv, int first,
                  std::int16_t user) {
  for (int i = first; i < argc; ++i) {
    std::int16_t code = parse_command(argv[i]);
    FieldValue value;
    if (code >= 100) {
      if (++i >= argc) fail(RC_SYNTAX);  // the value argument is missing
      value = convert_value_text(code % 100, argv[i]);
    }
    if (code == CMD_USER_NUMBER) {
      ctx.out.write("0 " + std::to_string(user) + "\n");
      continue;
    }
    apply_command(ctx, user, code, value);
  }
}

}  // namespace kelpie
