// Command phrases from arbitrary bytes: a phrase either parses to a command
// that its text determines, or fails with result code 1, nothing else.

#include <string>

#include "board_bytes.h"
#include "fields/command.h"
#include "fuzz_check.h"
#include "result_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text = kelpie::fuzz::as_argument(data, size);
  kelpie::Command command;
  try {
    command = kelpie::parse_command(text.c_str());
  } catch (const kelpie::Failure& failure) {
    FUZZ_CHECK(failure.code == kelpie::RC_SYNTAX, "code %d", failure.code);
    return 0;
  }
  // Accepted: an operator, then only digits.
  FUZZ_CHECK(!text.empty() &&
             std::string(":=+-").find(text[0]) != std::string::npos);
  for (std::size_t i = 1; i < text.size(); ++i)
    FUZZ_CHECK(text[i] >= '0' && text[i] <= '9', "text %s", text.c_str());

  std::uint32_t number = 0;  // the field number, wrapped as 16 bits
  for (std::size_t i = 1; i < text.size(); ++i)
    number = (number * 10 + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFF;
  if (number == 0) {
    FUZZ_CHECK(command.op == kelpie::OP_USER_NUMBER &&
                   command.index == kelpie::NO_FIELD,
               "op %d index %d", command.op, command.index);
    return 0;
  }
  FUZZ_CHECK(number <= kelpie::testing::board::FIELD_COUNT, "number %u",
             number);
  auto op = static_cast<kelpie::Operation>(std::string(":=+-").find(text[0]));
  FUZZ_CHECK(command.op == op && command.index == static_cast<int>(number) - 1,
             "op %d index %d", command.op, command.index);
  if (op == kelpie::OP_ADD || op == kelpie::OP_SUB)
    FUZZ_CHECK(kelpie::testing::board::field(static_cast<int>(number)).adds);
  return 0;
}
