#include "board/user_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_bytes.h"
#include "fake_host.h"
#include "result_code.h"

namespace kelpie {
namespace {

using testing::FakeHost;
namespace board = testing::board;

TEST(ParseUserSet, TheThreeFormsAndNothingElse) {
  struct Case {
    const char* text;
    bool read;
    UserSet set;
  } cases[] = {
      {"*", true, {1, 32767, true}},
      {"1-1", true, {1, 1, false}},
      {"3-2", true, {3, 2, false}},  // read: the index check refuses it
      {"0-0", true, {0, 0, false}},
      {"007-0012", true, {7, 12, false}},
      {"1-70000", true, {1, 32767, false}},  // no 16-bit wrap
      {"99999999999999999999-1", true, {32767, 1, false}},
      {"*12-32767", true, {12, 32767, true}},
      {"", false, {}},
      {"* ", false, {}},
      {" *", false, {}},
      {"**", false, {}},
      {"1-5 ", false, {}},
      {"1 -5", false, {}},
      {"1", false, {}},
      {"1-", false, {}},
      {"-5", false, {}},
      {"*-5", false, {}},
      {"+1-5", false, {}},
      {"1-+5", false, {}},
      {"1-5-7", false, {}},
      {"1-5*", false, {}},
      {"a-b", false, {}},
      {"1,2", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    UserSet set{5, 6, false};
    EXPECT_EQ(parse_user_set(c.text, &set), c.read);
    const UserSet untouched{5, 6, false};
    EXPECT_EQ(set, c.read ? c.set : untouched);
  }
}

// The users of the set on the index, in order, or minus the result code of
// the failure; with a scan buffer of three records, so that blocks turn.
// The check's count of the set is always the number of users the walk
// gives.
std::vector<int> members(const std::vector<std::string>& names,
                         const char* set_text) {
  FakeHost host;
  // Names taken as given, zero bytes after them, and visible bytes around
  // them that are no part of them.
  std::string bytes = board::index_bytes(names, '\0', 'x');
  host.add_file("USERFILE.IDX", bytes);
  host::File file;
  EXPECT_EQ(host::open_file(host, "USERFILE.IDX", host::OpenMode::READ, &file),
            host::Opened::OPENED);
  UserSet set;
  EXPECT_TRUE(parse_user_set(set_text, &set));
  char scan[3 * board::INDEX_RECORD];
  std::vector<int> users;
  try {
    UserRange range = check_user_set(
        file, static_cast<std::int64_t>(bytes.size()), set, scan, sizeof scan);
    SetMembers walk(file, range, scan, sizeof scan);
    for (std::int16_t user; walk.next(&user);) users.push_back(user);
    EXPECT_EQ(static_cast<std::size_t>(range.members), users.size())
        << "the count of " << set_text;
  } catch (const Failure& failure) {
    users.push_back(-failure.code);
  }
  return users;
}

TEST(UserSetMembers, BlankNamesAreSkippedByTheNamedFormsOnly) {
  // Users 2 to 6 are blank: empty, blanks and controls, a no-break space
  // (255), a first zero byte before visible bytes, all forty bytes blank.
  const std::vector<std::string> names = {"Ada",
                                          "",
                                          " \t\r ",
                                          "\xFF\xFF ",
                                          std::string("\0Bob", 4),
                                          std::string(40, ' '),
                                          "Cy",
                                          "\x82",
                                          "Dee  "};
  using V = std::vector<int>;
  EXPECT_EQ(members(names, "*"), (V{1, 7, 8, 9}));  // byte 130 is no blank
  EXPECT_EQ(members(names, "*2-8"), (V{7, 8}));
  EXPECT_EQ(members(names, "2-4"), (V{2, 3, 4}));
  EXPECT_EQ(members(names, "0-3"), (V{1, 2, 3}));
  EXPECT_EQ(members(names, "8-70000"), (V{8, 9}));
  EXPECT_EQ(members(names, "1-1"), (V{1}));
  EXPECT_EQ(members(names, "*2-6"), (V{-2}));  // blanks only
  EXPECT_EQ(members(names, "3-2"), (V{-2}));
  EXPECT_EQ(members(names, "0-0"), (V{-2}));
  EXPECT_EQ(members(names, "10-12"), (V{-2}));  // beyond the index
  EXPECT_EQ(members({}, "*"), (V{-2}));
}

TEST(UserSetMembers, AnIndexNameOfAnAsteriskRefusesEverySet) {
  using V = std::vector<int>;
  const std::string stars[] = {"*", "*  ", "*\xFF", std::string("*\0x", 3)};
  for (const std::string& star : stars)
    for (const char* set : {"*", "1-1", "*1-2"}) {
      SCOPED_TRACE(set);
      EXPECT_EQ(members({"Ada", "Bo", "Cy", "Dee", star}, set), (V{-2}));
    }
  // Only a name that is "*" itself: with a byte after it that the trim
  // keeps, or another byte, it is a name like any other.
  EXPECT_EQ(members({"Ada", "*\x82", "**", " *"}, "*"), (V{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kelpie
