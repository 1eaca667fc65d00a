// Value texts: how the value argument of a "=", "+" or "-" phrase becomes
// the stored form of its field. No text is ever rejected.

#ifndef KELPIE_FIELDS_VALUE_TEXT_H_
#define KELPIE_FIELDS_VALUE_TEXT_H_

#include <bit>
#include <cstdint>

#include "board/record_layout.h"

namespace kelpie {

// Leading white space, one optional sign, then decimal digits up to the
// first other character; no digits gives 0. Wraps modulo 2 to the power 32.
std::int32_t text_to_int32(const char* text);

// Leading white space, an optional sign, digits with at most one point, an
// optional exponent; "INF" or "NAN" directly after a sign. Only the first 18
// significant digits count as digits, the rest keep their place. The exact
// value is rounded once to the nearest single-precision number (ties to
// even), overflowing to an infinity and underflowing through the subnormals.
// Made and given as the value's bits: no floating-point unit is needed.
std::uint32_t text_to_float_bits(const char* text);
inline float text_to_float(const char* text) {
  return std::bit_cast<float>(text_to_float_bits(text));
}

// The value of the text for a field of the type: the flag mask for both flag
// fields, the number for the numeric types, for a byte field a letter's
// place ("a" is 10 ... "z" is 35) or the number, and for text fields the
// text followed by zero bytes (only the field's width is ever stored).
FieldValue convert_value_text(FieldType type, const char* text);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_VALUE_TEXT_H_
