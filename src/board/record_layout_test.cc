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
  // Field 60 is a one-byte text; 48 and 49 are the widest fields.
  EXPECT_EQ(field_size[59], 1);
  EXPECT_EQ(field_type[59], FT_STRING);
  EXPECT_EQ(field_size[47], 160);
  EXPECT_EQ(field_offset[48], 662);
  EXPECT_EQ(field_type[32], FT_BYTE);
  EXPECT_EQ(field_arith[14], 1);  // field 15, a float
  EXPECT_EQ(field_arith[55], 0);  // field 56 refuses "+" and "-"
  EXPECT_EQ(field_offset[65] + field_size[65], USER_RECORD_SIZE);
}

}  // namespace
}  // namespace kelpie
