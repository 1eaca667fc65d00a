/*
 * Works on a field's stored bytes. A set passes the converted value through, reshaping it only for
 * the letter field. An add or subtract changes the work buffer in place: both sides are read out,
 * combined, and one result is put back.
 */
#include "fields/arithmetic.h"

#include <cstdint>

#include "fields/flags.h"
#include "fields/float_sum.h"

namespace kelpie {

FieldValue value_to_set(FieldType type, const FieldValue& converted) {
  switch (type) {
    case FT_FLAG_LETTERS: {
      FieldValue letters;
      // The converted value of the letter field is still a mask: 5 becomes "A C" and 23 spaces.
      mask_to_letters(get_int32(converted.bytes),
                      reinterpret_cast<char*>(letters.bytes));
      return letters;
    }
    case FT_STRING:
    case FT_INT16:
    case FT_INT32:
    case FT_FLOAT:
    case FT_BYTE:
    case FT_FLAG_MASK:
      break;
  }
  return converted;
}

void change_field(Operation op, FieldType type, FieldValue& work,
                  const FieldValue& operand) {
  bool add = op == OP_ADD;
  unsigned char* w = work.bytes;
  const unsigned char* o = operand.bytes;
  switch (type) {
    case FT_FLAG_LETTERS: {
      // The stored side is letters but the operand is a mask, so the merge is done on masks. The
      // work buffer needs a zero byte after its letters, where this reading stops.
      std::int32_t current = letters_to_mask(reinterpret_cast<const char*>(w));
      mask_to_letters(merge_flags(current, get_int32(o), op),
                      reinterpret_cast<char*>(w));
      break;
    }
    case FT_FLAG_MASK:
      put_int32(w, merge_flags(get_int32(w), get_int32(o), op));
      break;
    case FT_INT16: {
      auto a = static_cast<std::uint16_t>(get_int16(w));
      auto b = static_cast<std::uint16_t>(get_int16(o));
      // The cast back to 16 bits does the wrapping: 32767 + 1 is stored as -32768.
      put_int16(w, static_cast<std::int16_t>(add ? a + b : a - b));
      break;
    }
    case FT_INT32: {
      // Unsigned, because signed overflow would be undefined.
      auto a = static_cast<std::uint32_t>(get_int32(w));
      auto b = static_cast<std::uint32_t>(get_int32(o));
      put_int32(w, static_cast<std::int32_t>(add ? a + b : a - b));
      break;
    }
    case FT_FLOAT: {
      // These are the float's raw bits, not an integer value.
      auto a = static_cast<std::uint32_t>(get_int32(w));
      auto b = static_cast<std::uint32_t>(get_int32(o));
      put_int32(w, static_cast<std::int32_t>(add ? float_sum(a, b)
                                                 : float_difference(a, b)));
      break;
    }
    case FT_STRING:
    case FT_BYTE:
      break;  // the table lets no "+" or "-" reach them
  }
}

}  // namespace kelpie
