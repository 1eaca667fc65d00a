// The reading of a terminal's bytes into screens, on what Wine's console
// host drew for a program's writes: each write drawn with the cursor hidden,
// a carriage return and blanks over a line drawn as an erase to its end.

#include "console_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelpie::testing {
namespace {

TEST(ConsoleScreen, ReadsTheScreensThatWinesConsoleHostDrew) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> drawn;
    std::string last;
  } cases[] = {
      {"a line in place, erased, then two lines",
       "\x1b[?25l1 of 3 users\x1b[?25h\x1b[?25l\r2 of 3 users\x1b[?25h"
       "\x1b[?25l\r\x1b[K\x1b[?25h\x1b[?25l\r\nKELPIE\r\n\x1b[?25h",
       {"1 of 3 users", "2 of 3 users", "", "\nKELPIE"},
       "\nKELPIE"},
      {"a shorter line over a longer one, without an erase",
       "1234567\rab  ",
       {},
       "ab  567"},
      {"cursor positions and moves, erasing and blanking characters",
       "\x1b]0;title\a\x1b[1mone\x1b[0m\r\ntwo\x1b[1;2Hx\x1b[2B\x1b[3Cy"
       "\x1b[A\x1b[2Dz\x1b[1;1H\x1b[2X",
       {},
       "  e\ntwo z\n     y"},
      {"erasing the screen", "one\r\ntwo\x1b[H\x1b[J", {}, ""},
      {"the screen from the cursor on", "one\r\ntwo\x1b[1;2H\x1b[J", {}, "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screens screens = read_screens(c.bytes);
    EXPECT_EQ(screens.unknown, "");
    EXPECT_EQ(screens.drawn, c.drawn);
    EXPECT_EQ(screens.last, c.last);
  }
}

TEST(ConsoleScreen, SaysWhatItDoesNotKnow) {
  for (const std::string bytes :
       {"ok\x1b[6n", "\x1b[?1049h", "\x1b(B", "\x01", "\x1b[12"}) {
    SCOPED_TRACE(bytes);
    EXPECT_NE(read_screens(bytes).unknown, "");
  }
}

}  // namespace
}  // namespace kelpie::testing
