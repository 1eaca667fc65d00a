#include "board/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelpie {
namespace {

TEST(TrimRight, RemovesBlanksControlsAndHighBytesFromTheEndOnly) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"John Doe   ", "John Doe"},
      {"  lead", "  lead"},
      {"tab\t\r\n", "tab"},
      {"caf\xE9", "caf"},
      {"a\xE9z", "a\xE9z"},
      {"del\x7F", "del\x7F"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string buf = c.text;
    trim_right(buf.data());
    EXPECT_STREQ(buf.c_str(), c.trimmed.c_str()) << c.text;
  }
}

TEST(ToLowerAscii, ChangesOnlyTheLettersAToZ) {
  std::string text = "AZaz@[`{09\xC9";
  to_lower_ascii(text.data());
  EXPECT_EQ(text, "azaz@[`{09\xC9");
}

}  // namespace
}  // namespace kelpie
