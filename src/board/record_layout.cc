#include "board/record_layout.h"

#include <array>

namespace kelpie {
namespace {

struct FieldRow {
  std::int16_t offset, size, type, arith;
};

// Field 1 is row 0. Each field begins where the one before it ends.
constexpr FieldRow kFields[FIELD_COUNT] = {
    {0, 40, FT_STRING, 0},    {40, 40, FT_STRING, 0},    // 1, 2
    {80, 40, FT_STRING, 0},   {120, 32, FT_STRING, 0},   // 3, 4
    {152, 3, FT_STRING, 0},   {155, 10, FT_STRING, 0},   // 5, 6
    {165, 12, FT_STRING, 0},  {177, 12, FT_STRING, 0},   // 7, 8
    {189, 8, FT_STRING, 0},   {197, 2, FT_INT16, 0},     // 9, 10
    {199, 40, FT_STRING, 0},  {239, 4, FT_INT32, 0},     // 11, 12
    {243, 80, FT_STRING, 0},  {323, 2, FT_INT16, 0},     // 13, 14
    {325, 4, FT_FLOAT, 1},    {329, 4, FT_FLOAT, 1},     // 15, 16
    {333, 2, FT_INT16, 0},    {335, 2, FT_INT16, 1},     // 17, 18
    {337, 2, FT_INT16, 1},    {339, 2, FT_INT16, 1},     // 19, 20
    {341, 2, FT_INT16, 1},    {343, 26, FT_STRING, 1},   // 21, 22
    {369, 4, FT_INT32, 1},    {373, 2, FT_INT16, 1},     // 23, 24
    {375, 6, FT_STRING, 0},   {381, 2, FT_INT16, 1},     // 25, 26
    {383, 2, FT_INT16, 1},    {385, 4, FT_INT32, 1},     // 27, 28
    {389, 4, FT_INT32, 1},    {393, 2, FT_INT16, 1},     // 29, 30
    {395, 2, FT_INT16, 0},    {397, 2, FT_INT16, 0},     // 31, 32
    {399, 1, FT_BYTE, 0},     {400, 1, FT_BYTE, 0},      // 33, 34
    {401, 1, FT_BYTE, 0},     {402, 1, FT_BYTE, 0},      // 35, 36
    {403, 1, FT_BYTE, 0},     {404, 1, FT_BYTE, 0},      // 37, 38
    {405, 1, FT_BYTE, 0},     {406, 12, FT_STRING, 0},   // 39, 40
    {418, 12, FT_STRING, 0},  {430, 12, FT_STRING, 0},   // 41, 42
    {442, 12, FT_STRING, 0},  {454, 12, FT_STRING, 0},   // 43, 44
    {466, 12, FT_STRING, 0},  {478, 12, FT_STRING, 0},   // 45, 46
    {490, 12, FT_STRING, 0},  {502, 160, FT_STRING, 0},  // 47, 48
    {662, 160, FT_STRING, 0}, {822, 4, FT_INT32, 1},     // 49, 50
    {826, 4, FT_INT32, 1},    {830, 4, FT_INT32, 1},     // 51, 52
    {834, 4, FT_INT32, 1},    {838, 4, FT_INT32, 1},     // 53, 54
    {842, 4, FT_INT32, 1},    {846, 4, FT_INT32, 0},     // 55, 56
    {850, 2, FT_INT16, 1},    {852, 4, FT_INT32, 1},     // 57, 58
    {856, 16, FT_STRING, 0},  {872, 1, FT_STRING, 0},    // 59, 60
    {873, 3, FT_STRING, 0},   {876, 4, FT_STRING, 0},    // 61, 62
    {880, 22, FT_STRING, 0},  {902, 16, FT_STRING, 0},   // 63, 64
    {918, 2, FT_INT16, 0},    {920, 128, FT_STRING, 0},  // 65, 66
};

constexpr bool fields_tile_the_record() {
  int end = 0;
  for (const FieldRow& row : kFields) {
    if (row.offset != end || row.size < 1) return false;
    if (row.size >= FIELD_VALUE_SIZE) return false;
    end += row.size;
  }
  return end == USER_RECORD_SIZE;
}
static_assert(fields_tile_the_record(),
              "the fields must tile the 1048-byte record exactly");
static_assert(kFields[FLAG_LETTERS_INDEX].size == 26 &&
              kFields[FLAG_MASK_INDEX].type == FT_INT32);

template <std::int16_t FieldRow::*Column>
constexpr std::array<std::int16_t, FIELD_COUNT> column() {
  std::array<std::int16_t, FIELD_COUNT> out{};
  for (int i = 0; i < FIELD_COUNT; ++i) out[i] = kFields[i].*Column;
  return out;
}

}  // namespace

const std::array<std::int16_t, FIELD_COUNT> field_offset =
    column<&FieldRow::offset>();
const std::array<std::int16_t, FIELD_COUNT> field_size =
    column<&FieldRow::size>();
const std::array<std::int16_t, FIELD_COUNT> field_type =
    column<&FieldRow::type>();
const std::array<std::int16_t, FIELD_COUNT> field_arith =
    column<&FieldRow::arith>();

}  // namespace kelpie
