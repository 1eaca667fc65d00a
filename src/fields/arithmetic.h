// What "=", "+" and "-" store: the value a set writes, and the change that
// add and subtract make to a field's current value.

#ifndef KELPIE_FIELDS_ARITHMETIC_H_
#define KELPIE_FIELDS_ARITHMETIC_H_

#include "board/record_layout.h"
#include "fields/command.h"

namespace kelpie {

// The stored form that a set writes, from the converted value text: the
// letter field receives the letters of the mask, every other field the value
// as it is.
FieldValue value_to_set(FieldType type, const FieldValue& converted);

// Changes `work`, the field's current stored value, by the operand for
// OP_ADD or OP_SUB. Integers wrap; floats are rounded once to single
// precision (float_sum.h); the flag fields gain or lose flags.
void change_field(Operation op, FieldType type, FieldValue& work,
                  const FieldValue& operand);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_ARITHMETIC_H_
