/*
 * Pins down the flag conversions and merging with fixed cases, including the negative masks and
 * the wraparound where the division test differs from a plain bit test.
 */
#include "fields/flags.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kelpie {
namespace {

std::string letters(std::int32_t mask) {
  char out[FLAG_COUNT];
  mask_to_letters(mask, out);
  // The length is passed because the 26 bytes have no terminator.
  return std::string(out, FLAG_COUNT);
}

TEST(Flags, Pow2DoublesFromOne) {
  EXPECT_EQ(pow2(0), 1);
  EXPECT_EQ(pow2(-3), 1);
  EXPECT_EQ(pow2(25), 1 << 25);
  // 2^31 does not fit a signed 32-bit value and comes back as the lowest one.
  EXPECT_EQ(pow2(31), INT_MIN);
  EXPECT_EQ(pow2(32), 0);
}

// The \xE1 literal is split in two because "b" is a hex digit and would otherwise join the escape.
TEST(Flags, LettersToMask) {
  struct Case {
    std::string text;
    std::int32_t mask;
  } cases[] = {
      {"ABC", 7},
      {"cba", 7},
      {"a b c 1 2 3", 7},
      {"AAAA", 1},
      {"", 0},
      {"123", 0},
      {"Z", 1 << 25},
      {"aA", 1},
      // Letters past the 27th character still count.
      {std::string(40, '-') + "q", 1 << 16},
      {"\xE1"
       "b",
       2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(letters_to_mask(c.text.c_str()), c.mask) << c.text;
}

TEST(Flags, MaskToLettersUsesTheArithmeticTest) {
  EXPECT_EQ(letters(1 | 1 << 25), "A" + std::string(24, ' ') + "Z");
  EXPECT_EQ(letters(5), "A C" + std::string(23, ' '));
  // Bits above 25 are not flags; negative masks test their absolute value.
  EXPECT_EQ(letters(1 << 26), std::string(26, ' '));
  EXPECT_EQ(letters(-1), "A" + std::string(25, ' '));
  // -5 / 1 and -5 / 4 = -1 are odd, while -5 / 2 = -2 is even.
  EXPECT_EQ(letters(-5), "A C" + std::string(23, ' '));
  // Even the division by 2^25 leaves -64, an even number.
  EXPECT_EQ(letters(INT_MIN), std::string(26, ' '));
}

// In the wrapping case every flag tests as set, so A and B are both removed: -2147483647 - 1 is
// the lowest value, and taking 2 more wraps to 2147483646.
TEST(Flags, MergeFlags) {
  struct Case {
    std::int32_t current, operand;
    Operation op;
    std::int32_t result;
  } cases[] = {
      {5, 2, OP_ADD, 7},
      {7, 5, OP_SUB, 2},
      {5, 5, OP_ADD, 5},
      {5, 2, OP_SUB, 5},
      {1 | 1 << 26, 2, OP_ADD, 1 | 2 | 1 << 26},  // bit 26 passes through
      {-1, 2, OP_ADD, 1},
      {-2147483647, 3, OP_SUB, 2147483646},  // wraps modulo 2 to the power 32
      {0, (1 << 26) - 1, OP_ADD, (1 << 26) - 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(merge_flags(c.current, c.operand, c.op), c.result)
        << c.current << " " << c.operand << " " << c.op;
}

}  // namespace
}  // namespace kelpie
