// Showing a field: the value line "0 <value>" of each field type.

#ifndef KELPIE_FIELDS_SHOW_H_
#define KELPIE_FIELDS_SHOW_H_

#include <bit>
#include <cstdint>
#include <string>

#include "board/record_layout.h"

namespace kelpie {

// How a single-precision value is shown: two fraction digits below 10^16 in
// magnitude; from there at most 18 significant digits (rounded half away
// from zero), zeros for the rest of the integer part, and ".00"; "+INF",
// "-INF", "+NAN" and "-NAN" with the stored sign. The value is given as its
// bits, and handled so: no floating-point unit is needed.
std::string float_bits_text(std::uint32_t bits);
inline std::string float_value_text(float value) {
  return float_bits_text(std::bit_cast<std::uint32_t>(value));
}

// A stored text as one line: each line feed and carriage return becomes a
// blank, so that no stored text can show as more than one result line.
std::string one_line(std::string text);

// The text of the value line for a field of the type, without "0 " and the
// line end, a text field's through one_line. A text field's value must hold
// a zero byte at the field's width.
std::string value_text_of(FieldType type, const FieldValue& value);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_SHOW_H_
