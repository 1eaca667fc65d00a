/*
 * Checks the float-to-text and text-to-float conversions in two ways: against expected texts and
 * values written out here, and against the host's C and C++ libraries given the same input. The
 * formatting tests go through one helper per side and compare strings. The parsing tests compare
 * the end position and status as well as the value, and preset the value so that an unwritten
 * result shows. Inputs gather around ties, subnormals and the largest values, where a second
 * rounding or a lost remainder would change the last bit.
 */
#include "runtime/float_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace kelpie::rt {
namespace {

// Copies the bytes, since reading a float through an integer pointer would break the aliasing
// rules. Comparing bits also tells -0 from 0, which == does not.
std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float float_of(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The buffer must hold the whole text, or the length check fails: the largest double has 309
// integer digits, so with a sign, a point, 40 fraction digits and the zero byte it needs 352
// bytes.
std::string fixed(double value, int precision) {
  char text[400];
  std::size_t n = format_fixed(text, sizeof text, value, precision);
  EXPECT_EQ(n, std::strlen(text));
  return text;
}

std::string libc_fixed(double value, int precision) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", precision, value);
  return text;
}

// A tie exists only where the double itself is exact: 0.125 is 12.5 hundredths and goes down to
// 12, while 0.375 is 37.5 and goes up to 38.
TEST(FormatFixed, RoundsTheExactValueHalfToEven) {
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"},  // exact binary ties go to the even digit
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.005, 2, "0.01"},  // the double is a little above 0.005
      {0.015, 2, "0.01"},  // and this one a little below 0.015
      {-0.0, 2, "-0.00"},  // the sign bit is always written
      {-0.001, 2, "-0.00"},
      {0.0, 0, "0"},
      {99.995, 2, "100.00"},  // a carry into a new digit
      {static_cast<double>(std::numeric_limits<float>::max()), 0,
       "340282346638528859811704183484516925440"},
      {static_cast<double>(std::numeric_limits<float>::denorm_min()), 2,
       "0.00"},
      {std::numeric_limits<double>::denorm_min(), 0, "0"},
      {1e16, 2, "10000000000000000.00"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
      {-std::numeric_limits<double>::infinity(), 0, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 2, "-nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.value, c.precision), c.text) << c.value;
    // The texts of infinities and not-a-numbers are the GNU C library's;
    // other C libraries spell the sign of a not-a-number otherwise.
    if (std::isfinite(c.value)) {
      // Holds the table itself to the host's library, so a wrong expectation is told apart from a
      // wrong conversion.
      EXPECT_EQ(libc_fixed(c.value, c.precision), c.text) << "the C library";
    }
  }
}

TEST(FormatFixed, MatchesTheCLibraryForFloatsOfEveryExponent) {
  const std::uint32_t mantissas[] = {0,        1,        2,        0x3FFFFF,
                                     0x400000, 0x555555, 0x7FFFFE, 0x7FFFFF};
  // Stops before exponent 255, which encodes infinities and not-a-numbers. Exponent 0 brings in
  // both zeros and the subnormals.
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    for (std::uint32_t mantissa : mantissas) {
      for (std::uint32_t sign : {0u, 1u}) {
        // Widening a float to double is exact, so no rounding happens before the conversion under
        // test.
        double value = float_of(sign << 31 | exponent << 23 | mantissa);
        for (int precision : {0, 2, 6}) {
          // ASSERT leaves the test at the first mismatch; one fault could otherwise report up to
          // 12240 of them (255 exponents, 8 mantissas, 2 signs, 3 precisions).
          ASSERT_EQ(fixed(value, precision), libc_fixed(value, precision))
              << std::hexfloat << value << " %." << precision << "f";
        }
      }
    }
  }
}

TEST(FormatFixed, MatchesTheCLibraryForDoubles) {
  const double values[] = {std::numeric_limits<double>::max(),
                           1e300,
                           1e-300,
                           123456789.987654321,
                           0.1,
                           2.0 / 3,
                           1.0 / 1024};
  // MAX_FIXED_PRECISION is the highest precision that can be compared: format_fixed clamps
  // anything larger, while snprintf writes all the digits asked for.
  for (double value : values)
    for (int precision : {0, 2, 17, MAX_FIXED_PRECISION})
      EXPECT_EQ(fixed(value, precision), libc_fixed(value, precision))
          << value << " %." << precision << "f";
}

TEST(FormatFixed, CutsTheTextAsSnprintfDoes) {
  char text[5];
  // The result is the length of the full six-character text, though only four characters and the
  // zero byte fit.
  EXPECT_EQ(format_fixed(text, sizeof text, -12.345, 2), 6u);
  EXPECT_STREQ(text, "-12.");
  // With size 0 nothing may be written, so a null buffer is allowed and only the length of "2"
  // comes back.
  EXPECT_EQ(format_fixed(nullptr, 0, 1.5, 0), 1u);
}

// The float nearest the decimal number, by the C library.
float libc_float(const std::string& text) {
  // strtof rounds straight to float; strtod and a cast would round twice and could miss the
  // nearest float near a tie.
  return std::strtof(text.c_str(), nullptr);
}

TEST(ParseFloat, RoundsOnceToTheNearestFloatHalfToEven) {
  const char* texts[] = {
      "0.1",
      "16777217",
      "16777219",
      "3.4028235e38",
      "3.40282356e38",  // just below the halfway point to the next power
      "1e-45",
      "7.1e-46",
      "1.17549435e-38",
      "1.1754942e-38",
      "123456789012345678e-45",
      "999999999999999999e20",
      // 2^-126 - 2^-150 exactly, halfway between the largest subnormal and
      // the least normal number: to the even one, the normal.
      ("1.1754942807573642917278829910357923554071061859418495849208604"
       "9140625e-38"),
      // 2^-149 plus a trace: rounds to 2^-149, however late the trace.
      ("1.4012984643248170709237295832899161312802619418765157717570682"
       "838897910826858606014866381883621215820312500000000000000000000000"
       "0000000000000000000000000000000000000000001e-45"),
      "0.000000000000000000000000000000000000000000000000000001e54",
  };
  // 16777217 and 16777219 are both ties, going to 16777216 and 16777220, so always rounding down
  // or always up fails one of them. In the last text the zeros after the point only lower the
  // exponent and take no room among the kept digits.
  for (const char* text : texts) {
    float value = -1.0f;
    ParsedFloat parsed = parse_float(text, text + std::strlen(text), &value);
    EXPECT_EQ(parsed.status, ParsedFloat::OK) << text;
    EXPECT_EQ(parsed.end, text + std::strlen(text)) << text;
    EXPECT_EQ(bits_of(value), bits_of(libc_float(text))) << text;
  }
}

TEST(ParseFloat, ReportsWhatRoundsToInfinityOrZeroAsOutOfRange) {
  const char* texts[] = {
      "3.5e38",
      "1e39",
      "1e100000000000",
      "-1e39",
      "7e-46",  // below half the least subnormal
      // 2^-150 exactly: halfway to the least subnormal, to the even zero.
      ("7.0064923216240853546186479164495806564013097093825788587853414"
       "1944895541342930300743319094181060791015625e-46"),
      "1e-100000000000",
  };
  // An exponent of 10^11 must not overflow: the parser stops adding digits once it reaches 10^8,
  // yet still reads to the end of the text.
  for (const char* text : texts) {
    float value = 5.0f;
    ParsedFloat parsed = parse_float(text, text + std::strlen(text), &value);
    EXPECT_EQ(parsed.status, ParsedFloat::OUT_OF_RANGE) << text;
    // Out of range still counts as read, unlike INVALID, where the end stays at the start.
    EXPECT_EQ(parsed.end, text + std::strlen(text)) << text;
    EXPECT_EQ(value, 5.0f) << "left as it was: " << text;
  }
  // Just above 2^-150 is the least subnormal.
  const char* above =
      "7.0064923216240853546186479164495806564013097093825788587853414"
      "19448955413429303007433190941810607910156251e-46";
  float value = 0.0f;
  // The final 1 leaves a remainder after the division, which turns the tie upwards, from 0 to 1
  // unit of 2^-149.
  EXPECT_EQ(parse_float(above, above + std::strlen(above), &value).status,
            ParsedFloat::OK);
  EXPECT_EQ(value, std::numeric_limits<float>::denorm_min());
}

TEST(ParseFloat, ReadsTheGeneralFormAsFromCharsDoes) {
  struct Case {
    const char* text;
    // An exponent without digits, or a "nan(" that is never properly closed, is left unread: "1e+"
    // gives length 1 and "nan(a-b)" gives 3.
    std::size_t length;  // of the part read
    ParsedFloat::Status status;
  } cases[] = {
      {"-0", 2, ParsedFloat::OK},          {".5", 2, ParsedFloat::OK},
      {"5.", 2, ParsedFloat::OK},          {"1e", 1, ParsedFloat::OK},
      {"1e+", 1, ParsedFloat::OK},         {"1e+5x", 4, ParsedFloat::OK},
      {"2.5E-3", 6, ParsedFloat::OK},      {"1.2.3", 3, ParsedFloat::OK},
      {"inf", 3, ParsedFloat::OK},         {"-Infinity", 9, ParsedFloat::OK},
      {"infinit", 3, ParsedFloat::OK},     {"NaN", 3, ParsedFloat::OK},
      {"nan(abc_1)", 10, ParsedFloat::OK}, {"nan(", 3, ParsedFloat::OK},
      {"nan(a-b)", 3, ParsedFloat::OK},    {"0x10", 1, ParsedFloat::OK},
      {".", 0, ParsedFloat::INVALID},      {"+1", 0, ParsedFloat::INVALID},
      {" 1", 0, ParsedFloat::INVALID},     {"", 0, ParsedFloat::INVALID},
      {"-", 0, ParsedFloat::INVALID},      {"e5", 0, ParsedFloat::INVALID},
  };
  for (const Case& c : cases) {
    const char* last = c.text + std::strlen(c.text);
    float ours = 7.0f, library = 7.0f;
    ParsedFloat parsed = parse_float(c.text, last, &ours);
    std::from_chars_result expected = std::from_chars(c.text, last, library);
    EXPECT_EQ(parsed.status, c.status) << c.text;
    EXPECT_EQ(parsed.end - c.text, static_cast<long>(c.length)) << c.text;
    EXPECT_EQ(parsed.end, expected.ptr) << c.text << ": as from_chars";
    if (parsed.status != ParsedFloat::OK) continue;
    EXPECT_EQ(std::isnan(ours), std::isnan(library)) << c.text;
    // Needed beside the == below, which takes -0 and 0 as equal.
    EXPECT_EQ(std::signbit(ours), std::signbit(library)) << c.text;
    if (!std::isnan(ours)) {
      EXPECT_EQ(ours, library) << c.text;
    }
  }
}

TEST(DecimalToFloat, TakesDigitsAndAnExponent) {
  float value = 0.0f;
  // Leading zeros are dropped first, leaving 25 * 10^-2.
  EXPECT_EQ(decimal_to_float("0025", 4, false, -2, &value),
            FloatRange::IN_RANGE);
  EXPECT_EQ(value, 0.25f);
  // No digits at all means zero, whatever the exponent.
  EXPECT_EQ(decimal_to_float("", 0, false, 7, &value), FloatRange::IN_RANGE);
  EXPECT_EQ(value, 0.0f);
  // 16777217 lies halfway between two floats; a cut-off digit decides.
  EXPECT_EQ(decimal_to_float("16777217", 8, false, 0, &value),
            FloatRange::IN_RANGE);
  EXPECT_EQ(value, 16777216.0f);
  EXPECT_EQ(decimal_to_float("16777217", 8, true, 0, &value),
            FloatRange::IN_RANGE);
  EXPECT_EQ(value, 16777218.0f);
  // 10^39 is rejected by its magnitude alone. 10^-46 passes that first bound (1 - 46 is -45, above
  // -46) and is found too small only when rounded.
  EXPECT_EQ(decimal_to_float("1", 1, false, 39, &value), FloatRange::TOO_LARGE);
  EXPECT_EQ(decimal_to_float("1", 1, false, -46, &value),
            FloatRange::TOO_SMALL);
}

}  // namespace
}  // namespace kelpie::rt
