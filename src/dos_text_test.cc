#include "dos_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelpie {
namespace {

TEST(DosText, TheDataDirectoryTrimRemovesEveryByteBelow33AsASignedByte) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"name  ", "name"},   {"name\t\r\n", "name"},
      {"caf\xE9", "caf"},   {"del\x7F", "del\x7F"},
      {"  lead", "  lead"}, {"a b \xFF ", "a b"},
      {" \x80\x01", ""},    {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trimmed_length(c.text.data(), c.text.size()), c.trimmed.size())
        << c.text;
  // The length walks back over zero bytes too, from the end it is given.
  EXPECT_EQ(trimmed_length("ab\0cd\0 ", 7), 5u);
}

// A name ends at its first zero byte and loses only the bytes 0 to 32 and
// 255 from its end: code page letters (CP437 "é" is 130, CP866 "я" is 239)
// stay.
TEST(DosText, ANamesLengthKeepsItsCodePageLetters) {
  struct Case {
    std::string name;
    std::size_t length;
  } cases[] = {
      {"name  ", 4},
      {"name\t\r\n", 4},
      {"Jos\x82", 4},
      {"\x88\xA2\xA0\xAD", 4},  // CP866 "Иван"
      {"del\x7F", 4},
      {"a b \xFF ", 3},
      {"\xFF\xFE\xFF", 2},
      {"  lead", 6},
      {std::string("ab\0cd", 5), 2},  // the first zero byte ends it
      {std::string("  \0cd", 5), 0},
      {" \x01\xFF", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_length(c.name.data(), c.name.size()), c.length) << c.name;
  // Only the first n bytes are read: the 40-byte cut.
  EXPECT_EQ(name_length("abc", 2), 2u);
  EXPECT_EQ(name_length("ab cd", 3), 2u);
  static_assert(name_length("x\xE9 ", 3) == 2,
                "usable in constant expressions");
}

TEST(DosText, OnlyAToZFoldCase) {
  std::string text = "AbZ@[`{\xC9\xE9";
  to_lower_ascii(text.data());
  EXPECT_EQ(text, "abz@[`{\xC9\xE9");
  EXPECT_EQ(to_upper_ascii('a'), 'A');
  EXPECT_EQ(to_upper_ascii('z'), 'Z');
  EXPECT_EQ(to_upper_ascii('{'), '{');
  EXPECT_EQ(to_upper_ascii('\xE9'), '\xE9');
}

}  // namespace
}  // namespace kelpie
