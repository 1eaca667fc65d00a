#include "board/record_layout.h"

#include <gtest/gtest.h>

namespace kelpie {
namespace {

TEST(RecordLayout, PositionsOfFields) {
  EXPECT_EQ(record_pos(1, 0), 0);
  EXPECT_EQ(record_pos(2, 0), 1048);
  EXPECT_EQ(record_pos(0, 0), -1048);
  EXPECT_EQ(record_pos(12, 14), 11 * 1048 + 325);
  EXPECT_EQ(record_pos(32767, 65), 32766 * 1048 + 920);
  EXPECT_EQ(record_pos(-32768, 0), -32769 * 1048);
}

TEST(RecordLayout, SpotChecksOfTheTable) {
  // Field 60 is a one-byte text; 48 and 49 are the widest fields; 22 and 23
  // hold the flags.
  struct Case {
    int number, offset, size;
    FieldType type;
    bool adds;
  } cases[] = {
      {1, 0, 40, FT_STRING, false},         {15, 325, 4, FT_FLOAT, true},
      {22, 343, 26, FT_FLAG_LETTERS, true}, {23, 369, 4, FT_FLAG_MASK, true},
      {33, 399, 1, FT_BYTE, false},         {48, 502, 160, FT_STRING, false},
      {49, 662, 160, FT_STRING, false},     {56, 846, 4, FT_INT32, false},
      {60, 872, 1, FT_STRING, false},       {66, 920, 128, FT_STRING, false},
  };
  for (const Case& c : cases) {
    const Field& f = FIELD_TABLE[c.number - 1];
    EXPECT_EQ(f.offset, c.offset) << c.number;
    EXPECT_EQ(f.size, c.size) << c.number;
    EXPECT_EQ(f.type, c.type) << c.number;
    EXPECT_EQ(f.adds, c.adds) << c.number;
  }
}

}  // namespace
}  // namespace kelpie
