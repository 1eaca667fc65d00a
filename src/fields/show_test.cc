#include "fields/show.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelpie {
namespace {

float from_bits(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

TEST(FloatValueText, Lines) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {2.5f, "2.50"},
      {-0.25f, "-0.25"},
      {3.14159f, "3.14"},
      {0.0f, "0.00"},
      {9999999827968.0f, "9999999827968.00"},
      {9999999198822400.0f, "9999999198822400.00"},  // below 10^16
      {1e16f, "10000000272564224.00"},
      {9223372036854775808.0f, "9223372036854775810.00"},  // 19th digit 8: up
      {18446744073709551616.0f, "18446744073709551600.00"},
      {FLT_MAX, "340282346638528860000000000000000000000.00"},
      {-FLT_MAX, "-340282346638528860000000000000000000000.00"},
      {std::numeric_limits<float>::infinity(), "+INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {from_bits(0x7FC00000), "+NAN"},
      {from_bits(0xFFC00001), "-NAN"},
      {from_bits(0x00000001), "0.00"},
      {from_bits(0x80000001), "-0.00"},
      {0.125f, "0.12"},  // a tie in the hundredths: to the even digit
      {0.375f, "0.38"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_value_text(c.value), c.text);
}

TEST(ValueTextOf, EachType) {
  FieldValue v;
  v.bytes[0] = 0xFF;
  v.bytes[1] = 0xFF;
  EXPECT_EQ(value_text_of(FIELD_TABLE[9].type, v), "-1");  // field 10, 16 bits
  FieldValue min32;
  min32.bytes[3] = 0x80;
  EXPECT_EQ(value_text_of(FIELD_TABLE[11].type, min32), "-2147483648");
  FieldValue byte;
  byte.bytes[0] = 0x85;
  EXPECT_EQ(value_text_of(FIELD_TABLE[32].type, byte), "-123");
  FieldValue mask;
  mask.bytes[0] = 5;
  EXPECT_EQ(value_text_of(FIELD_TABLE[22].type, mask),
            "A C" + std::string(23, ' '));
  FieldValue text;
  std::memcpy(text.bytes, "John", 4);
  EXPECT_EQ(value_text_of(FIELD_TABLE[0].type, text), "John");
}

// A stored line break would make one value two result lines; every other
// byte, controls included, is shown as stored.
TEST(ValueTextOf, LineBreaksInATextShowAsBlanks) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"Lo\n0 :forged", "Lo 0 :forged"},
      {"\r\n\n\r", "    "},
      {"a\tb\vc\fd\x1b\x85\xff", "a\tb\vc\fd\x1b\x85\xff"},
  };
  for (int field : {0, 21}) {  // a text field, and the flag letters
    for (const Case& c : cases) {
      FieldValue value;
      std::memcpy(value.bytes, c.stored, std::strlen(c.stored));
      EXPECT_EQ(value_text_of(FIELD_TABLE[field].type, value), c.shown);
    }
  }
}

}  // namespace
}  // namespace kelpie
