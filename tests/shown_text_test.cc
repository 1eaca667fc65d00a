// A stored text must not forge result lines, wherever the lines go.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// A stored text must not forge result lines: its line feeds and carriage
// returns are shown as blanks, wherever the lines go, and stay stored.
TEST(ShownText, LineBreaksCannotForgeResultLines) {
  TempBoard board;
  board.make_standard(USERS);
  const std::string forged =
      "Lowater\n0 :User record field 3 successfully"
      " updated!";
  Result r = board.run({"2", "=3", forged});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.field(2, 3), text_bytes(forged, 40));
  const std::string eighteen = board.field(2, 18);
  const int value =
      static_cast<std::int16_t>(static_cast<unsigned char>(eighteen[0]) |
                                static_cast<unsigned char>(eighteen[1]) << 8);
  r = board.run({"2", ":3", ":18"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("0 Lowater 0 :User record field 3 successfu\n0 " +
                        std::to_string(value) + "\n"));

  board.set_field(3, 48, "a\rb\r\nc\n\nd\te");
  for (const std::string option : {"", "/OUT.TXT"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args{"3"};
    if (!option.empty()) args.push_back(option);
    args.push_back(":48");
    r = board.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(option.empty() ? r.out : board.read("OUT.TXT"),
              text("0 a b  c  d\te\n"));
  }
  EXPECT_EQ(board.field(3, 48), text_bytes("a\rb\r\nc\n\nd\te", 160));
}

}  // namespace
}  // namespace kelpie::testing
