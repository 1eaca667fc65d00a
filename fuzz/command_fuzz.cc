// Command phrases from arbitrary bytes: a phrase either parses to a command
// code that its text determines, or fails with result code 1, nothing else.

#include <string>

#include "driver/finish.h"
#include "fields/command.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string text = kelpie::fuzz::as_argument(data, size);
  std::int16_t code;
  try {
    code = kelpie::parse_command(text.c_str());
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
    FUZZ_CHECK(code == kelpie::CMD_USER_NUMBER, "code %d", code);
    return 0;
  }
  FUZZ_CHECK(number <= kelpie::FIELD_COUNT, "number %u", number);
  int op = std::string(":=+-").find(text[0]);
  FUZZ_CHECK(code == op * 100 + static_cast<int>(number) - 1, "code %d", code);
  if (op >= kelpie::OP_ADD) FUZZ_CHECK(kelpie::field_arith[number - 1] == 1);
  return 0;
}
