// Value texts for every field from arbitrary bytes: no text is refused, and
// each stored form is the one its field type gives. Integers are compared
// with the C library's conversion, floats too where the text has no more
// digits than the conversion counts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fields/flags.h"
#include "fields/value_text.h"
#include "fuzz_check.h"

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The text after leading white space and one sign, and whether the digits
// and point that follow form a number of at most `max_digits` significant
// digits (the exponent aside).
bool plain_number(const char* text, int max_digits) {
  while (is_space(*text)) ++text;
  if (*text == '+' || *text == '-') ++text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return false;
  int significant = 0;
  bool any = false, point = false, leading = true;
  for (;; ++text) {
    if (*text == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(*text)) break;
    any = true;
    if (*text != '0') leading = false;
    if (!leading) ++significant;
  }
  return any && significant <= max_digits;
}

bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  int index = data[0] % kelpie::FIELD_COUNT;
  std::string text = kelpie::fuzz::as_argument(data + 1, size - 1);
  const char* t = text.c_str();

  std::int32_t number = kelpie::text_to_int32(t);
  if (plain_number(t, 18)) {
    long long wide = std::strtoll(t, nullptr, 10);
    FUZZ_CHECK(
        number == static_cast<std::int32_t>(static_cast<std::uint32_t>(wide)),
        "text '%s' gives %d", t, number);
  }
  float real = kelpie::text_to_float(t);
  if (plain_number(t, 18)) {
    float expected = std::strtof(t, nullptr);
    FUZZ_CHECK(same_float(real, expected) || (real == 0.0f && expected == 0.0f),
               "text '%s' gives %a, not %a", t, real, expected);
  }

  kelpie::FieldType type = kelpie::FIELD_TABLE[index].type;
  kelpie::FieldValue value = kelpie::convert_value_text(type, t);
  const unsigned char* b = value.bytes;
  // Bytes of the stored form, the width of the type's row; the rest are zero.
  std::size_t used = static_cast<std::size_t>(kelpie::type_row(type).size);
  switch (type) {
    case kelpie::FT_FLAG_LETTERS:
      // Converted to the mask, whose letters a set then stores.
      used =
          static_cast<std::size_t>(kelpie::type_row(kelpie::FT_FLAG_MASK).size);
      FUZZ_CHECK(kelpie::get_int32(b) == kelpie::letters_to_mask(t));
      break;
    case kelpie::FT_FLAG_MASK:
      FUZZ_CHECK(kelpie::get_int32(b) == kelpie::letters_to_mask(t));
      break;
    case kelpie::FT_INT16:
      FUZZ_CHECK(kelpie::get_int16(b) == static_cast<std::int16_t>(number));
      break;
    case kelpie::FT_INT32:
      FUZZ_CHECK(kelpie::get_int32(b) == number);
      break;
    case kelpie::FT_FLOAT:
      FUZZ_CHECK(same_float(kelpie::get_float(b), real));
      break;
    case kelpie::FT_BYTE: {
      char c = t[0];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      unsigned char want = c >= 'a' && c <= 'z'
                               ? static_cast<unsigned char>(c - 'a' + 10)
                               : static_cast<unsigned char>(number);
      FUZZ_CHECK(b[0] == want, "text '%s' gives %d", t, b[0]);
      break;
    }
    case kelpie::FT_STRING:
      // The text, as far as the value holds it; the field's width of it is
      // what a write stores.
      used = std::min(text.size(), std::size_t{kelpie::FIELD_VALUE_SIZE - 1});
      FUZZ_CHECK(std::memcmp(b, t, used) == 0);
      break;
  }
  for (std::size_t i = used; i < kelpie::FIELD_VALUE_SIZE; ++i)
    FUZZ_CHECK(b[i] == 0, "field %d byte %zu", index + 1, i);
  return 0;
}
