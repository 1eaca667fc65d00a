#include "fields/value_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "dos_text.h"
#include "fields/flags.h"

namespace kelpie {
namespace {

constexpr int MAX_DIGITS = 18;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::uint32_t SIGN_BIT = 0x80000000;
constexpr std::uint32_t INFINITY_BITS = 0x7F800000;
constexpr std::uint32_t QUIET_NAN_BITS = 0x7FC00000;

std::uint32_t with_sign(std::uint32_t magnitude, bool negative) {
  return negative ? magnitude | SIGN_BIT : magnitude;
}

// The single-precision number nearest to digits * 10^exp10, ties to even.
// The standard library rounds the exact decimal value once. A value that
// rounds to an infinity or to zero it reports as out of range, leaving the
// result as it was; with at most 18 digits that is an overflow for a
// positive exponent (the value is 10^38 or more) and an underflow for a
// negative one (below 10^-45).
std::uint32_t round_to_float(std::uint64_t digits, int exp10) {
  if (digits == 0) return 0;
  // At most 18 digits, "e", and the exponent with its sign (11 characters).
  // snprintf writes it: every build has it already, where the integer
  // to_chars would cost the DOS program some 3 KiB of code of its own.
  char text[32];
  int n = std::snprintf(text, sizeof text, "%llue%d",
                        static_cast<unsigned long long>(digits), exp10);
  float value = 0.0f;
  if (std::from_chars(text, text + n, value).ec ==
      std::errc::result_out_of_range)
    return exp10 > 0 ? INFINITY_BITS : 0;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);  // never loaded as a float
  return bits;
}

}  // namespace

std::int32_t text_to_int32(const char* text) {
  while (is_space(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  std::uint32_t value = 0;
  for (; is_digit(*text); ++text) value = value * 10 + (*text - '0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::uint32_t text_to_float_bits(const char* text) {
  while (is_space(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') {
    ++text;
    if (std::strncmp(text, "INF", 3) == 0)
      return with_sign(INFINITY_BITS, negative);
    if (std::strncmp(text, "NAN", 3) == 0)
      return with_sign(QUIET_NAN_BITS, negative);
  }
  std::uint64_t digits = 0;
  int significant = 0, exp10 = 0;
  bool any_digit = false, point = false;
  for (;; ++text) {
    if (*text == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(*text)) break;
    any_digit = true;
    int d = *text - '0';
    if (significant < MAX_DIGITS) {
      if (digits != 0 || d != 0) {
        digits = digits * 10 + d;
        ++significant;
      }
      if (point) --exp10;
    } else if (!point) {
      ++exp10;  // an ignored digit still keeps its place
    }
  }
  if (!any_digit) return with_sign(0, negative);
  if (*text == 'e' || *text == 'E') {
    const char* p = text + 1;
    bool exp_negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (is_digit(*p)) {
      int e = 0;
      for (; is_digit(*p); ++p)
        if (e < 100000) e = e * 10 + (*p - '0');
      exp10 += exp_negative ? -e : e;
    }
  }
  return with_sign(round_to_float(digits, exp10), negative);
}

FieldValue convert_value_text(FieldType type, const char* text) {
  FieldValue value;
  unsigned char* out = value.bytes;
  switch (type) {
    case FT_FLAG_LETTERS:
    case FT_FLAG_MASK:
      put_int32(out, letters_to_mask(text));
      break;
    case FT_INT16:
      put_int16(out, static_cast<std::int16_t>(text_to_int32(text)));
      break;
    case FT_INT32:
      put_int32(out, text_to_int32(text));
      break;
    case FT_FLOAT:
      put_int32(out, static_cast<std::int32_t>(text_to_float_bits(text)));
      break;
    case FT_BYTE: {
      // A letter is a digit of base 36: "a" or "A" is 10, up to 35 for "z".
      char c = to_lower_ascii(text[0]);
      out[0] = c >= 'a' && c <= 'z'
                   ? static_cast<unsigned char>(c - 'a' + 10)
                   : static_cast<unsigned char>(text_to_int32(text));
      out[1] = 0;
      break;
    }
    case FT_STRING: {  // only the field's width is ever stored
      std::size_t length = std::strlen(text);
      if (length > FIELD_VALUE_SIZE - 1) length = FIELD_VALUE_SIZE - 1;
      std::memcpy(out, text, length);
      break;
    }
  }
  return value;
}

}  // namespace kelpie
