// The format of the board's files, apart from any reading or writing: the
// layout of a user record in USERFILE.DAT, its value types, the stored
// forms of its values, and where SYSPATHS.CFG and USERFILE.IDX keep what
// the program reads of them. user_record.h reads and writes the fields.
//
// A record is 1048 bytes, one per user in user-number order, with no header.
// The system knows the record only through the table of its 66 fields:
// offset, width, type, and whether "+" and "-" may change the field, and
// through the table of the value types. The tables are written once, here,
// and everything else (the commands, the manual page's test, the fuzz
// oracles) reads them from here. A new field is a row of FIELD_TABLE and
// one more in FIELD_COUNT; a new value type is a FieldType, its row in
// type_row, and a case in each switch on the type, which the build then
// asks for.

#ifndef KELPIE_BOARD_RECORD_LAYOUT_H_
#define KELPIE_BOARD_RECORD_LAYOUT_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kelpie {

// SYSPATHS.CFG names the board's data directory in these bytes.
inline constexpr int CONFIG_DIR_OFFSET = 80;
inline constexpr int CONFIG_DIR_SIZE = 40;

// USERFILE.IDX is a sequence of index records with no header; record k
// belongs to user k + 1 and holds the user's name.
inline constexpr int INDEX_RECORD_SIZE = 82;
inline constexpr int INDEX_NAME_OFFSET = 40;
inline constexpr int INDEX_NAME_SIZE = 40;
// The highest user number; an index with more records is read up to here.
inline constexpr int MAX_USERS = 32767;

inline constexpr int USER_RECORD_SIZE = 1048;
inline constexpr int FIELD_COUNT = 66;
// The bytes of a FieldValue: the widest field (160 bytes) and a terminating
// zero byte take 161, and one more is spare. A value text is cut at
// FIELD_VALUE_SIZE - 1 bytes, 161, so that it still ends in a zero byte;
// only the field's width of it is ever stored.
inline constexpr int FIELD_VALUE_SIZE = 162;

// Field types: how a field's bytes are read.
enum FieldType : std::int16_t {
  FT_STRING = 0,  // text of fixed width, ending at a zero byte or the width
  FT_INT16 = 1,   // 16-bit two's complement, least significant byte first
  FT_INT32 = 2,   // 32-bit two's complement, least significant byte first
  FT_FLOAT = 3,   // IEEE 754 single precision, least significant byte first
  FT_BYTE = 4,    // one byte, shown as a signed number
  // The 26 flags "A" to "Z" in their two stored forms:
  FT_FLAG_LETTERS = 5,  // 26 bytes, "A" + i or a space at place i
  FT_FLAG_MASK = 6,     // a 32-bit number whose bit i is flag i
};

// What a value type is: the name the manual page gives it, its stored width
// (0 for any), whether "+" and "-" apply to it, and whether its bytes are
// text in the board's code page, which a value line converts for the
// caller.
struct TypeRow {
  const char* name;
  std::int16_t size;
  bool adds;
  bool code_page_text;
};

constexpr TypeRow type_row(FieldType type) {
  switch (type) {
    case FT_STRING:
      return {"text", 0, false, true};
    case FT_INT16:
      return {"int16", 2, true, false};
    case FT_INT32:
      return {"int32", 4, true, false};
    case FT_FLOAT:
      return {"float", 4, true, false};
    case FT_BYTE:
      return {"byte", 1, false, false};
    // The manual page names the flag fields by their stored form.
    case FT_FLAG_LETTERS:
      return {"text", 26, true, false};
    case FT_FLAG_MASK:
      return {"int32", 4, true, false};
  }
  return {"", 0, false, false};  // not a FieldType
}

struct Field {
  std::int16_t offset;  // from the start of the record
  std::int16_t size;    // in bytes
  FieldType type;
  bool adds;  // whether "+" and "-" may change the field
};

// Field 1 is row 0 (the field index is the field number - 1). Each field
// begins where the one before it ends.
// clang-format off
inline constexpr std::array<Field, FIELD_COUNT> FIELD_TABLE = {{
    // offset size type          +/-       offset size type          +/-
    {0, 40, FT_STRING, false},    {40, 40, FT_STRING, false},       // 1, 2
    {80, 40, FT_STRING, false},   {120, 32, FT_STRING, false},      // 3, 4
    {152, 3, FT_STRING, false},   {155, 10, FT_STRING, false},      // 5, 6
    {165, 12, FT_STRING, false},  {177, 12, FT_STRING, false},      // 7, 8
    {189, 8, FT_STRING, false},   {197, 2, FT_INT16, false},        // 9, 10
    {199, 40, FT_STRING, false},  {239, 4, FT_INT32, false},        // 11, 12
    {243, 80, FT_STRING, false},  {323, 2, FT_INT16, false},        // 13, 14
    {325, 4, FT_FLOAT, true},     {329, 4, FT_FLOAT, true},         // 15, 16
    {333, 2, FT_INT16, false},    {335, 2, FT_INT16, true},         // 17, 18
    {337, 2, FT_INT16, true},     {339, 2, FT_INT16, true},         // 19, 20
    {341, 2, FT_INT16, true},     {343, 26, FT_FLAG_LETTERS, true}, // 21, 22
    {369, 4, FT_FLAG_MASK, true}, {373, 2, FT_INT16, true},         // 23, 24
    {375, 6, FT_STRING, false},   {381, 2, FT_INT16, true},         // 25, 26
    {383, 2, FT_INT16, true},     {385, 4, FT_INT32, true},         // 27, 28
    {389, 4, FT_INT32, true},     {393, 2, FT_INT16, true},         // 29, 30
    {395, 2, FT_INT16, false},    {397, 2, FT_INT16, false},        // 31, 32
    {399, 1, FT_BYTE, false},     {400, 1, FT_BYTE, false},         // 33, 34
    {401, 1, FT_BYTE, false},     {402, 1, FT_BYTE, false},         // 35, 36
    {403, 1, FT_BYTE, false},     {404, 1, FT_BYTE, false},         // 37, 38
    {405, 1, FT_BYTE, false},     {406, 12, FT_STRING, false},      // 39, 40
    {418, 12, FT_STRING, false},  {430, 12, FT_STRING, false},      // 41, 42
    {442, 12, FT_STRING, false},  {454, 12, FT_STRING, false},      // 43, 44
    {466, 12, FT_STRING, false},  {478, 12, FT_STRING, false},      // 45, 46
    {490, 12, FT_STRING, false},  {502, 160, FT_STRING, false},     // 47, 48
    {662, 160, FT_STRING, false}, {822, 4, FT_INT32, true},         // 49, 50
    {826, 4, FT_INT32, true},     {830, 4, FT_INT32, true},         // 51, 52
    {834, 4, FT_INT32, true},     {838, 4, FT_INT32, true},         // 53, 54
    {842, 4, FT_INT32, true},     {846, 4, FT_INT32, false},        // 55, 56
    {850, 2, FT_INT16, true},     {852, 4, FT_INT32, true},         // 57, 58
    {856, 16, FT_STRING, false},  {872, 1, FT_STRING, false},       // 59, 60
    {873, 3, FT_STRING, false},   {876, 4, FT_STRING, false},       // 61, 62
    {880, 22, FT_STRING, false},  {902, 16, FT_STRING, false},      // 63, 64
    {918, 2, FT_INT16, false},    {920, 128, FT_STRING, false},     // 65, 66
}};
// clang-format on

namespace layout_checks {

constexpr bool fields_tile_the_record() {
  int end = 0;
  for (const Field& f : FIELD_TABLE) {
    int type_size = type_row(f.type).size;
    if (f.offset != end || f.size < 1 || f.size >= FIELD_VALUE_SIZE)
      return false;
    if (type_size != 0 && type_size != f.size) return false;
    end += f.size;
  }
  return end == USER_RECORD_SIZE;
}

constexpr bool adds_only_where_the_type_allows() {
  for (const Field& f : FIELD_TABLE)
    if (f.adds && !type_row(f.type).adds) return false;
  return true;
}

}  // namespace layout_checks

static_assert(layout_checks::fields_tile_the_record(),
              "the fields must tile the 1048-byte record, each as wide as "
              "its type");
static_assert(layout_checks::adds_only_where_the_type_allows(),
              "\"+\" and \"-\" apply only to types that allow them");

// One field's value in its stored byte form, from the first byte on, in
// FIELD_VALUE_SIZE bytes. Zero-filled when made. The fill is a memset, which
// every build's compiler turns into its fastest fill; the 16-bit build's
// compiler makes an array's initialiser a loop of one byte a step.
struct FieldValue {
  FieldValue() { std::memset(bytes, 0, sizeof bytes); }
  unsigned char bytes[FIELD_VALUE_SIZE];
};

// Byte position of a field of a user in USERFILE.DAT. Negative for user
// numbers below 1, whose records would lie before the start of the file.
inline std::int32_t record_pos(std::int16_t user, int index) {
  return (static_cast<std::int32_t>(user) - 1) * USER_RECORD_SIZE +
         FIELD_TABLE[index].offset;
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
