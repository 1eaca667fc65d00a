// The record layout: where a user's field lies in USERFILE.DAT, and the
// field table checked against the manual page's.

#include "board/record_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "board_bytes.h"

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

// The program's table against the tests' own, written from the manual page
// apart from it (tests/board_bytes): every row, field by field.
TEST(RecordLayout, TheTableIsTheManualPages) {
  const auto kind_name = [](testing::board::Kind kind) -> std::string {
    switch (kind) {
      case testing::board::Kind::TEXT:
        return "text";
      case testing::board::Kind::INT16:
        return "int16";
      case testing::board::Kind::INT32:
        return "int32";
      case testing::board::Kind::FLOAT:
        return "float";
      case testing::board::Kind::BYTE:
        return "byte";
    }
    return "";
  };
  ASSERT_EQ(FIELD_COUNT, testing::board::FIELD_COUNT);
  for (int number = 1; number <= FIELD_COUNT; ++number) {
    const Field& f = FIELD_TABLE[number - 1];
    const testing::board::Field& page = testing::board::field(number);
    EXPECT_EQ(f.offset, page.offset) << number;
    EXPECT_EQ(f.size, page.width) << number;
    EXPECT_EQ(type_row(f.type).name, kind_name(page.kind)) << number;
    EXPECT_EQ(f.adds, page.adds) << number;
    // The manual page names the flag fields by their stored form: 22 holds
    // the flags as letters, 23 as a mask, and no other field holds flags.
    EXPECT_EQ(f.type == FT_FLAG_LETTERS, number == 22) << number;
    EXPECT_EQ(f.type == FT_FLAG_MASK, number == 23) << number;
  }
}

}  // namespace
}  // namespace kelpie
