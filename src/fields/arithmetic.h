// Field arithmetic: what "+" and "-" do to a field's current value.

#ifndef KELPIE_FIELDS_ARITHMETIC_H_
#define KELPIE_FIELDS_ARITHMETIC_H_

#include <cstdint>

#include "board/record_layout.h"

namespace kelpie {

// Changes `work`, the field's current stored value, by the operand for add
// (code 200 to 265) or subtract (300 to 365). Integers wrap; floats are
// rounded once to single precision; the flag fields gain or lose flags.
void change_field(std::int16_t code, FieldValue& work,
                  const FieldValue& operand);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_ARITHMETIC_H_
