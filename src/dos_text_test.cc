#include "dos_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelpie {
namespace {

TEST(DosText, TrimRightRemovesEveryByteBelow33AsASignedByte) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"name  ", "name"},   {"name\t\r\n", "name"},
      {"caf\xE9", "caf"},   {"del\x7F", "del\x7F"},
      {"  lead", "  lead"}, {"a b \xFF ", "a b"},
      {" \x80\x01", ""},    {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    trim_right(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.trimmed) << c.text;
    EXPECT_EQ(trimmed_length(c.text.data(), c.text.size()), c.trimmed.size());
  }
  // The length walks back over zero bytes too, from the end it is given.
  EXPECT_EQ(trimmed_length("ab\0cd\0 ", 7), 5u);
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
