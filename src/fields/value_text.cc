#include "fields/value_text.h"

#include <cstring>
#include <limits>

#include "fields/big_number.h"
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

float with_sign(float magnitude, bool negative) {
  return negative ? -magnitude : magnitude;
}

float from_bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The single-precision number nearest to digits * 10^exp10, ties to even.
float round_to_float(std::uint64_t digits, int exp10) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  if (digits == 0) return 0.0f;
  // digits < 10^18: below 10^-47 everything rounds to zero, from 10^39 on
  // everything is beyond the largest finite number.
  if (exp10 >= 39) return INF;
  if (exp10 < -66) return 0.0f;

  BigNumber num(digits), den(1);
  for (int i = 0; i < exp10; ++i) num.multiply(10);
  for (int i = 0; i < -exp10; ++i) den.multiply(10);

  // Scale by 2^s so that the quotient has 25 bits: 24 for the significand
  // and one to round by.
  int s = 24 - (num.bit_length() - den.bit_length());
  auto scaled = [&](int shift, BigNumber* n, BigNumber* d) {
    *n = num;
    *d = den;
    if (shift >= 0)
      n->shift_left(shift);
    else
      d->shift_left(-shift);
  };
  BigNumber n, d;
  scaled(s, &n, &d);
  BigNumber limit = d;
  limit.shift_left(24);
  if (compare(n, limit) < 0) ++s;

  int exponent = 24 - s;  // the value lies in [2^exponent, 2^(exponent+1))
  if (exponent > 127) return INF;
  bool subnormal = exponent < -126;
  if (subnormal) s = 150;  // units of 2^-150: half the smallest subnormal
  scaled(s, &n, &d);

  std::uint32_t q = 0;
  for (int bit = 25; bit >= 0; --bit) {
    BigNumber part = d;
    part.shift_left(bit);
    if (compare(n, part) >= 0) {
      n.subtract(part);
      q |= std::uint32_t{1} << bit;
    }
  }
  std::uint32_t m = q >> 1;
  if ((q & 1) != 0 && (!n.is_zero() || (m & 1) != 0)) ++m;
  if (subnormal) return from_bits(m);  // 2^23 is the smallest normal number
  if (m == std::uint32_t{1} << 24) {
    m >>= 1;
    if (++exponent > 127) return INF;
  }
  return from_bits(static_cast<std::uint32_t>(exponent + 127) << 23 |
                   (m & 0x7FFFFF));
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

float text_to_float(const char* text) {
  while (is_space(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') {
    ++text;
    if (std::strncmp(text, "INF", 3) == 0)
      return with_sign(std::numeric_limits<float>::infinity(), negative);
    if (std::strncmp(text, "NAN", 3) == 0)
      return with_sign(std::numeric_limits<float>::quiet_NaN(), negative);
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
  if (!any_digit) return with_sign(0.0f, negative);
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
      put_float(out, text_to_float(text));
      break;
    case FT_BYTE: {
      char c = text[0];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out[0] = c >= 'a' && c <= 'z'
                   ? static_cast<unsigned char>(c - 87)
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
