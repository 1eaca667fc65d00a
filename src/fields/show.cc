#include "fields/show.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fields/flags.h"

namespace kelpie {
namespace {

constexpr int SHOWN_DIGITS = 18;
constexpr std::uint32_t SIGN_BIT = 0x80000000;
constexpr std::uint32_t EXPONENT_BITS = 0x7F800000;
constexpr std::uint32_t FRACTION_BITS = 0x007FFFFF;
// The bits of the least float of 10^16 or more in magnitude (10^16 itself
// is not a float): from there a value is shown by its integer digits.
constexpr std::uint32_t INTEGER_TEXT_FROM = 0x5A0E1BCA;

// The bits of the double equal to a finite float, given as its bits. The
// exponent field and the fraction move down 3 places together, and the
// exponent is rebiased; a subnormal is first normalized, its top bit made
// the hidden one. Each half is made in 32 bits, as the 386 works.
[[gnu::always_inline]] inline std::uint64_t widened(std::uint32_t bits) {
  std::uint32_t sign = bits & SIGN_BIT, magnitude = bits & ~SIGN_BIT;
  std::uint32_t rebias = 1023 - 127;
  if (magnitude < 0x00800000) {
    if (magnitude == 0) return std::uint64_t{sign} << 32;
    int shift = __builtin_clz(magnitude) - 8;
    magnitude <<= shift;
    rebias -= static_cast<std::uint32_t>(shift);
  }
  std::uint32_t high = sign | ((magnitude >> 3) + (rebias << 20));
  return std::uint64_t{high} << 32 |
         static_cast<std::uint32_t>(magnitude << 29);
}

}  // namespace

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string float_bits_text(std::uint32_t bits) {
  // The value is handled as its bits alone, so that no floating-point unit
  // (or emulated one) has a say, and the DOS build needs none.
  bool negative = (bits & SIGN_BIT) != 0;
  std::uint32_t magnitude = bits & ~SIGN_BIT;
  if ((bits & EXPONENT_BITS) == EXPONENT_BITS)
    return (bits & FRACTION_BITS) != 0 ? (negative ? "-NAN" : "+NAN")
                                       : (negative ? "-INF" : "+INF");
  // Every float is exactly a double, whose exact decimal value the C
  // library's "%.2f" rounds to two fraction digits.
  char line[64];  // the largest float has 39 integer digits
  if (magnitude < INTEGER_TEXT_FROM) {
    int n = std::snprintf(line, sizeof line, "%.2f",
                          std::bit_cast<double>(widened(bits)));
    return std::string(line, n);
  }
  // Every float from 2^24 on is an integer, which "%.0f" writes exactly;
  // then the cut to the shown digits.
  int n = std::snprintf(line, sizeof line, "%.0f",
                        std::bit_cast<double>(widened(magnitude)));
  std::string digits(line, n);
  if (digits.size() > SHOWN_DIGITS) {
    bool up = digits[SHOWN_DIGITS] >= '5';
    for (std::size_t i = SHOWN_DIGITS; i < digits.size(); ++i) digits[i] = '0';
    for (int i = SHOWN_DIGITS - 1; up && i >= 0; --i) {
      up = digits[i] == '9';
      digits[i] = up ? '0' : static_cast<char>(digits[i] + 1);
    }
    if (up) digits.insert(digits.begin(), '1');
  }
  return (negative ? "-" : "") + digits + ".00";
}

std::string value_text_of(FieldType type, const FieldValue& value) {
  const unsigned char* v = value.bytes;
  switch (type) {
    case FT_FLAG_MASK: {
      char letters[FLAG_COUNT];
      mask_to_letters(get_int32(v), letters);
      return std::string(letters, FLAG_COUNT);
    }
    case FT_INT16:
      return std::to_string(get_int16(v));
    case FT_INT32:
      return std::to_string(get_int32(v));
    case FT_FLOAT:
      return float_bits_text(static_cast<std::uint32_t>(get_int32(v)));
    case FT_BYTE:
      return std::to_string(static_cast<signed char>(v[0]));
    case FT_STRING:
    case FT_FLAG_LETTERS:
      break;
  }
  return one_line(
      std::string(reinterpret_cast<const char*>(v),
                  strnlen(reinterpret_cast<const char*>(v), FIELD_VALUE_SIZE)));
}

}  // namespace kelpie
