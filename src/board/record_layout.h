// The layout of a user record in USERFILE.DAT.
//
// A record is 1048 bytes, one per user in user-number order, with no header.
// The system knows the record only through the table of its 66 fields:
// offset, width, type, and whether "+" and "-" may change the field. The
// table is written once, in record_layout.cc, and everything else (the
// commands, the manual page) reads it from there.

#ifndef KELPIE_BOARD_RECORD_LAYOUT_H_
#define KELPIE_BOARD_RECORD_LAYOUT_H_

#include <array>
#include <bit>
#include <cstdint>

namespace kelpie {

inline constexpr int USER_RECORD_SIZE = 1048;
inline constexpr int FIELD_COUNT = 66;
inline constexpr int FIELD_VALUE_SIZE = 162;

// Field types: how a field's bytes are read.
enum FieldType : std::int16_t {
  FT_STRING = 0,  // text of fixed width, ending at a zero byte or the width
  FT_INT16 = 1,   // 16-bit two's complement, least significant byte first
  FT_INT32 = 2,   // 32-bit two's complement, least significant byte first
  FT_FLOAT = 3,   // IEEE 754 single precision, least significant byte first
  FT_BYTE = 4,    // one byte, shown as a signed number
};

// The two fields that hold the 26 flags "A" to "Z": field 22 as letters or
// spaces, field 23 as a 32-bit mask.
inline constexpr int FLAG_LETTERS_INDEX = 21;
inline constexpr int FLAG_MASK_INDEX = 22;

// The table, as parallel arrays indexed by field index (field number - 1).
extern const std::array<std::int16_t, FIELD_COUNT> field_offset;
extern const std::array<std::int16_t, FIELD_COUNT> field_size;
extern const std::array<std::int16_t, FIELD_COUNT> field_type;
// 1 when "+" and "-" may change the field, 0 when they are refused.
extern const std::array<std::int16_t, FIELD_COUNT> field_arith;

// One field's value in its stored byte form, from the first byte on: wide
// enough for the widest field (160 bytes) and a terminating zero byte.
struct FieldValue {
  unsigned char bytes[FIELD_VALUE_SIZE] = {};
};

// Byte position of a field of a user in USERFILE.DAT. Negative for user
// numbers below 1, whose records would lie before the start of the file.
inline std::int32_t record_pos(std::int16_t user, int index) {
  return (static_cast<std::int32_t>(user) - 1) * USER_RECORD_SIZE +
         field_offset[index];
}

// Little-endian numbers in a stored value.
inline std::int16_t get_int16(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | p[1] << 8);
}
inline std::int32_t get_int32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_int16(unsigned char* p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}
inline void put_int32(unsigned char* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
inline float get_float(const unsigned char* p) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(get_int32(p)));
}
inline void put_float(unsigned char* p, float f) {
  put_int32(p, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f)));
}

}  // namespace kelpie

#endif  // KELPIE_BOARD_RECORD_LAYOUT_H_
