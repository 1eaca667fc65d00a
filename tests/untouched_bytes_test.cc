// After any successful set, add or subtract, every byte of USERFILE.DAT
// outside that field is as it was, and the file keeps its length.

#include <gtest/gtest.h>

#include <random>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

TEST(UntouchedBytes, OnlyTheNamedFieldChanges) {
  TempBoard board;
  board.make_standard(4);
  std::mt19937 random(7);
  const char* texts[] = {
      "0",
      "-1",
      "65535",
      "123456789012",
      "2.5",
      "-1e39",
      "+NAN",
      "abc",
      "Q",
      "zyx",
      "",
      "\xFF\xFE",
      ("a very long text that is wider than most of the fields "
       "of the record, and then some more of it")};
  int changed = 0;
  for (int round = 0; round < 300; ++round) {
    int user = 1 + static_cast<int>(random() % 4);
    int number = 1 + static_cast<int>(random() % board::FIELD_COUNT);
    bool adds = board::field(number).adds;
    const char op = adds && random() % 2 ? (random() % 2 ? '+' : '-') : '=';
    std::string text = texts[random() % (sizeof texts / sizeof texts[0])];
    std::string before = board.read("DATA/USERFILE.DAT");

    Result r =
        board.run({std::to_string(user), op + std::to_string(number), text});
    ASSERT_EQ(r.status, 0) << op << number << " " << text;
    ASSERT_EQ(r.out, updated(number));

    std::string after = board.read("DATA/USERFILE.DAT");
    ASSERT_EQ(after.size(), before.size());
    std::size_t begin = board::field_pos(user, number);
    std::size_t end =
        begin + static_cast<std::size_t>(board::field(number).width);
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i >= begin && i < end) continue;
      ASSERT_EQ(after[i], before[i])
          << "byte " << i << " after " << op << number << " " << text;
    }
    if (after != before) ++changed;
  }
  EXPECT_GT(changed, 100);  // the runs did change the file
}

}  // namespace
}  // namespace kelpie::testing
