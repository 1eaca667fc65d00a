#include "runtime/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelpie::rt {
namespace {

TEST(FormatUnsigned, WritesEveryDigitInTheBase) {
  struct Case {
    std::uint64_t value;
    unsigned base;
    bool upper;
    const char* text;
  } cases[] = {
      {0, 10, false, "0"},
      {9, 10, false, "9"},
      {10, 10, false, "10"},
      {4294967295u, 10, false, "4294967295"},
      {4294967296u, 10, false, "4294967296"},
      // Quotients whose low half is zero (10 * 2^32 / 10 is 2^32).
      {42949672960u, 10, false, "42949672960"},
      {0x1000000000u, 16, false, "1000000000"},
      {UINT64_MAX, 10, false, "18446744073709551615"},
      {1000000000000000000u, 10, false, "1000000000000000000"},
      {0xDEADBEEFCAFEu, 16, false, "deadbeefcafe"},
      {0xDEADBEEFCAFEu, 16, true, "DEADBEEFCAFE"},
      {UINT64_MAX, 16, false, "ffffffffffffffff"},
  };
  for (const Case& c : cases) {
    char text[MAX_INT_TEXT];
    int n = format_unsigned(text, c.value, c.base, c.upper);
    EXPECT_EQ(std::string(text, n), c.text);
  }
}

}  // namespace
}  // namespace kelpie::rt
