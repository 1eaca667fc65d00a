#include "fields/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace kelpie {
namespace {

std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

TEST(TextToInt32, WrapsAndStopsAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"65541", 65541},
      {"4294967297", 1},
      {"-5", -5},
      {"12abc", 12},
      {" \t\n\v\f\r+7", 7},
      {"- 7", 0},
      {"\xA0"
       "7",
       0},
      {"", 0},
      {"abc", 0},
      {"2147483648", INT32_MIN},
      {"-2147483649", INT32_MAX},
      {"99999999999999999999", static_cast<std::int32_t>(1661992959)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_to_int32(c.text), c.value) << c.text;
}

TEST(TextToFloat, RoundsTheDecimalValueOnce) {
  struct Case {
    const char* text;
    std::uint32_t bits;
  } cases[] = {
      {"3.14159", 0x40490FD0},
      {"1.5", 0x3FC00000},
      {".5", 0x3F000000},
      {"5.", 0x40A00000},
      {"1.2.3", 0x3F99999A},
      {"  \t-2.5e1x", 0xC1C80000},
      {"1e", 0x3F800000},
      {"1e+", 0x3F800000},
      {"0x10", 0x00000000},
      {"", 0x00000000},
      {"-", 0x80000000},
      {"-abc", 0x80000000},
      // Halfway between two floats: ties go to the even one.
      {"16777217", 0x4B800000},
      {"16777219", 0x4B800002},
      // Just below a halfway point; rounding through a double would round up.
      {"1.00000017881393432", 0x3F800001},
      // Subnormals and the smallest numbers.
      {"1e-45", 0x00000001},
      {"7e-46", 0x00000000},
      {"7.1e-46", 0x00000001},
      // Either side of half the smallest subnormal, 2^-150.
      {"7.00649232162408535e-46", 0x00000000},
      {"7.00649232162408536e-46", 0x00000001},
      {"1.17549435e-38", 0x00800000},
      {"-1e-50", 0x80000000},
      // The largest finite number, and overflow to infinity.
      {"3.4028235e38", 0x7F7FFFFF},
      {"3.4028235677e38", 0x7F7FFFFF},
      {"3.4028235678e38", 0x7F800000},  // just above the halfway point
      // Either side of the point halfway to infinity, 2^128 - 2^103.
      {"340282356779733661e21", 0x7F7FFFFF},
      {"340282356779733662e21", 0x7F800000},
      // That point written out: cut to 18 digits it lies below.
      {"340282356779733661637539395458142568448", 0x7F7FFFFF},
      {"3.5e38", 0x7F800000},
      {"-1e39", 0xFF800000},
      {"1e99999999999", 0x7F800000},
      {"1e-99999999999", 0x00000000},
      // Infinity and not-a-number only in capitals after a sign.
      {"+INF", 0x7F800000},
      {"-INFINITY", 0xFF800000},
      {"+NAN", 0x7FC00000},
      {"-NAN", 0xFFC00000},
      {"INF", 0x00000000},
      {"+inf", 0x00000000},
      {"inf", 0x00000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bits_of(text_to_float(c.text)), c.bits) << c.text;
}

TEST(TextToFloat, DigitsAfterTheEighteenthKeepOnlyTheirPlace) {
  EXPECT_EQ(text_to_float("1234567890123456789012"),
            std::strtof("123456789012345678e4", nullptr));
  EXPECT_EQ(text_to_float("0.000000000000000000001234567890123456789999"),
            std::strtof("1.23456789012345678e-21", nullptr));
  EXPECT_EQ(text_to_float("16777216.99999999999999999"),
            std::strtof("16777216.9999999999", nullptr));
}

// The C library's strtof rounds correctly from the exact decimal value, so
// for texts of at most 18 significant digits the two must agree.
TEST(TextToFloat, AgreesWithACorrectlyRoundingConversion) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t digits = random() % 1000000000000000000ULL;
    int exponent = static_cast<int>(random() % 110) - 70;
    std::string text = std::to_string(digits) + "e" + std::to_string(exponent);
    float expected = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(bits_of(text_to_float(text.c_str())), bits_of(expected)) << text;
  }
}

TEST(ConvertValueText, StoredFormsByField) {
  struct Case {
    int number;
    std::string text;
    std::string bytes;  // the first bytes of the value
  } cases[] = {
      {10, "65541", std::string("\x05\x00", 2)},
      {10, "65535", "\xFF\xFF"},
      {10, "12abc", std::string("\x0C\x00", 2)},
      {12, "-5", "\xFB\xFF\xFF\xFF"},
      {33, "q", std::string("\x1A\x00", 2)},
      {33, "Q", std::string("\x1A\x00", 2)},
      {33, "a", std::string("\x0A\x00", 2)},
      {33, "300", std::string("\x2C\x00", 2)},
      {33, "7x", std::string("\x07\x00", 2)},
      {33, "z99", std::string("\x23\x00", 2)},
      {33, "-1", std::string("\xFF\x00", 2)},
      {23, "ACA", std::string("\x05\x00\x00\x00", 4)},
      {22, "cab", std::string("\x07\x00\x00\x00", 4)},
      {15, "2.5", std::string("\x00\x00\x20\x40", 4)},
      {1, "John", std::string("John\0\0\0", 7)},
  };
  for (const Case& c : cases) {
    FieldValue v =
        convert_value_text(FIELD_TABLE[c.number - 1].type, c.text.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.bytes), c.bytes.size()),
              c.bytes)
        << "field " << c.number << " " << c.text;
  }
}

TEST(ConvertValueText, LongTextsAreCutAndNothingOfAnEarlierValueRemains) {
  std::string long_text(500, 'x');
  FieldValue v = convert_value_text(FT_STRING, long_text.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.bytes), 161),
            std::string(161, 'x'));
  EXPECT_EQ(v.bytes[161], 0);
  FieldValue short_one = convert_value_text(FT_STRING, "ab");
  for (int i = 2; i < FIELD_VALUE_SIZE; ++i) ASSERT_EQ(short_one.bytes[i], 0);
}

}  // namespace
}  // namespace kelpie
