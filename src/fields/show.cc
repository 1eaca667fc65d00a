#include "fields/show.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fields/flags.h"

namespace kelpie {
namespace {

constexpr int SHOWN_DIGITS = 18;
constexpr std::uint32_t EXPONENT_BITS = 0x7F800000;
constexpr std::uint32_t FRACTION_BITS = 0x007FFFFF;

}  // namespace

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string float_value_text(float value) {
  // Infinities and not-a-numbers are told by their bits, so that no FPU (or
  // emulated FPU) has a say in which is which.
  auto bits = std::bit_cast<std::uint32_t>(value);
  bool negative = bits >> 31 != 0;
  if ((bits & EXPONENT_BITS) == EXPONENT_BITS)
    return (bits & FRACTION_BITS) != 0 ? (negative ? "-NAN" : "+NAN")
                                       : (negative ? "-INF" : "+INF");
  // Every float is exactly a double, whose exact decimal value the C
  // library's "%.2f" rounds to two fraction digits.
  double wide = value;
  char line[64];  // the largest float has 39 integer digits
  if (std::fabs(wide) < 1e16) {
    int n = std::snprintf(line, sizeof line, "%.2f", wide);
    return std::string(line, n);
  }
  // Every float from 2^24 on is an integer, which "%.0f" writes exactly;
  // then the cut to the shown digits.
  int n = std::snprintf(line, sizeof line, "%.0f", std::fabs(wide));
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
      return float_value_text(get_float(v));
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
