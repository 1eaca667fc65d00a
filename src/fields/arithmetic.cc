#include "fields/arithmetic.h"

#include "fields/flags.h"

namespace kelpie {

void change_field(std::int16_t code, FieldValue& work,
                  const FieldValue& operand) {
  int index = code % 100;
  bool add = code / 100 == 2;
  unsigned char* w = work.bytes;
  const unsigned char* o = operand.bytes;

  if (index == FLAG_LETTERS_INDEX) {
    std::int32_t current = letters_to_mask(reinterpret_cast<const char*>(w));
    mask_to_letters(merge_flags(current, get_int32(o), code),
                    reinterpret_cast<char*>(w));
    return;
  }
  if (index == FLAG_MASK_INDEX) {
    put_int32(w, merge_flags(get_int32(w), get_int32(o), code));
    return;
  }
  switch (field_type[index]) {
    case FT_INT16: {
      auto a = static_cast<std::uint16_t>(get_int16(w));
      auto b = static_cast<std::uint16_t>(get_int16(o));
      put_int16(w, static_cast<std::int16_t>(add ? a + b : a - b));
      break;
    }
    case FT_INT32: {
      auto a = static_cast<std::uint32_t>(get_int32(w));
      auto b = static_cast<std::uint32_t>(get_int32(o));
      put_int32(w, static_cast<std::int32_t>(add ? a + b : a - b));
      break;
    }
    case FT_FLOAT: {
      // The single-precision sum is the exact sum rounded once, the same as
      // working in double precision and rounding the result.
      float a = get_float(w), b = get_float(o);
      put_float(w, add ? b + a : a - b);
      break;
    }
    default:
      break;  // the other fields refuse "+" and "-" when parsed
  }
}

}  // namespace kelpie
