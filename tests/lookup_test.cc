// Identifying the run's user by number or by name through USERFILE.IDX.

#include <gtest/gtest.h>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// The user number a UID resolves to ("0 <n>\n"), or the failure line.
std::string user_of(const TempBoard& board, const std::string& uid) {
  return board.run({uid, ":0"}).out;
}

TEST(Lookup, Numbers) {
  TempBoard board;
  board.make_standard(10);
  struct Case {
    std::string uid, out;
  } cases[] = {
      {"7", "0 7\n"},
      {"007", "0 7\n"},
      {"10", "0 10\n"},  // the index's last record is a user
      {"11", lines::NOT_FOUND},
      {"65543", "0 7\n"},  // 65536 + 7
      {"0", "0 0\n"},
      {"", "0 0\n"},            // an empty UID counts as a number
      {"40000", "0 -25536\n"},  // wraps below zero, and passes the bound
      {"32768", "0 -32768\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_of(board, c.uid), text(c.out)) << c.uid;
}

TEST(Lookup, UsersBelowOneFailOnTheirFields) {
  TempBoard board;
  board.make_standard(3);
  for (const std::string uid : {"0", "40000"}) {
    Result r = board.run({uid, ":0", ":1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(
        r.out,
        text("0 " + std::string(uid == "0" ? "0" : "-25536") + "\n") + IO_LINE);
    EXPECT_EQ(r.err, IO_MESSAGE);
  }
}

TEST(Lookup, Names) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  board.write_users("DATA", {"John Doe", "12A", "-5", "Caf\xE9\xE9", "John Doe",
                             "  indented", "Last One"});
  struct Case {
    std::string uid, out;
  } cases[] = {
      {"JOHN DOE", "0 1\n"},  // the earlier of two records wins
      {"john doe   ", "0 1\n"},
      {" john doe", lines::NOT_FOUND},  // leading blanks count
      {"12A", "0 2\n"},
      {"-5", "0 3\n"},  // a sign is not a digit
      {"+5", lines::NOT_FOUND},
      // Bytes 128 to 254 at the end are letters of the name (POSIX and
      // DOS: a command line of bytes).
      {"caf", lines::NOT_FOUND},
      {"caf\xE9", lines::NOT_FOUND},
      {"caf\xE9\xE9", "0 4\n"},
      {"  INDENTED", "0 6\n"},
      {"last one", "0 7\n"},
      {"Nobody", lines::NOT_FOUND},
  };
  for (const Case& c : cases) {
    // A Windows command line is text, not bytes: names with bytes above 127
    // are tried in the code page's own cases.
    if (windows() && c.uid.find('\xE9') != std::string::npos) continue;
    EXPECT_EQ(user_of(board, c.uid), text(c.out)) << c.uid;
  }
}

TEST(Lookup, BlankKeysAndLongNames) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  std::string forty(40, 'n');
  board.write_users("DATA", {"First", "", forty});
  // A blank name is no user's, not even the blank slot's.
  EXPECT_EQ(user_of(board, "   "), NOT_FOUND_LINE);
  EXPECT_EQ(user_of(board, "\t\x81"), NOT_FOUND_LINE);  // \x81 is a letter
  EXPECT_EQ(user_of(board, forty + "extra"), text("0 3\n"));  // cut to 40

  TempBoard no_empty;
  no_empty.make_standard(2);
  EXPECT_EQ(user_of(no_empty, "  "), NOT_FOUND_LINE);
}

// A board in code page 866, where every letter of a Russian name is a byte
// above 127: Иван, Ivan Петров, a blank slot, Ivan Сидоров, Пётр. Names
// differ by those letters, and no name is taken for a blank one.
const std::vector<std::string> CYRILLIC_USERS = {
    "\x88\xA2\xA0\xAD", "Ivan \x8F\xA5\xE2\xE0\xAE\xA2", "",
    "Ivan \x91\xA8\xA4\xAE\xE0\xAE\xA2", "\x8F\xF1\xE2\xE0"};

TEST(Lookup, CodePageLettersAtTheEndOfANameCount) {
  if (windows()) GTEST_SKIP() << "a Windows command line is text, not bytes";
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  board.write_users("DATA", CYRILLIC_USERS);
  struct Case {
    std::string uid, out;
  } cases[] = {
      {"\x8F\xF1\xE2\xE0", "0 5\n"},                   // Пётр
      {"\x88\xA2\xA0\xAD", "0 1\n"},                   // Иван
      {"\x88\xA2\xA0\xAD\xFF ", "0 1\n"},              // no-break space
      {"\x88\x82\x80\x8D", lines::NOT_FOUND},          // ИВАН: no folding
      {"Ivan \x91\xA8\xA4\xAE\xE0\xAE\xA2", "0 4\n"},  // Ivan Сидоров
      {"IVAN \x8F\xA5\xE2\xE0\xAE\xA2", "0 2\n"},      // Ivan Петров
      {"Ivan", lines::NOT_FOUND},
      {"Ivan \x8F", lines::NOT_FOUND},
      {"   ", lines::NOT_FOUND},  // the blank slot is no one's
      {"\xFF", lines::NOT_FOUND},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_of(board, c.uid), text(c.out)) << c.uid;

  // A change by name reaches that user's record and no other.
  std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"\x8F\xF1\xE2\xE0", "=18", "0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, updated(18));
  std::string expected = before;
  board::set_field_bytes(expected, 5, 18, std::string(2, '\0'));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), expected);
}

TEST(Lookup, EmptyAndPartialIndexes) {
  TempBoard board;
  board.make_standard(3);
  board.write("DATA/USERFILE.IDX", "");
  EXPECT_EQ(user_of(board, "1"), NOT_FOUND_LINE);
  EXPECT_EQ(user_of(board, "User 1"), NOT_FOUND_LINE);
  EXPECT_EQ(user_of(board, "40000"), text("0 -25536\n"));
  EXPECT_EQ(user_of(board, "0"), text("0 0\n"));

  // A trailing part of a record does not count as a user.
  board.make_standard(3);
  std::string index = board.read("DATA/USERFILE.IDX");
  board.write("DATA/USERFILE.IDX", index.substr(0, 82 * 2 + 81));
  EXPECT_EQ(user_of(board, "2"), text("0 2\n"));
  EXPECT_EQ(user_of(board, "3"), NOT_FOUND_LINE);
  EXPECT_EQ(user_of(board, "User 3"), NOT_FOUND_LINE);
}

TEST(Lookup, AnIndexLongerThanTheHighestUserNumber) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  std::string index(82 * 32769, '\0');
  auto name_at = [&](int record, const std::string& name) {
    index.replace(record * 82 + 40, name.size(), name);
  };
  name_at(32765, "Penultimate");
  name_at(32766, "Highest");
  name_at(32767, "Beyond");
  board.write("DATA/USERFILE.IDX", index);
  board.write("DATA/USERFILE.DAT", "");
  EXPECT_EQ(user_of(board, "Penultimate"), text("0 32766\n"));
  EXPECT_EQ(user_of(board, "Highest"), text("0 32767\n"));
  EXPECT_EQ(user_of(board, "32767"), text("0 32767\n"));
  EXPECT_EQ(user_of(board, "Beyond"), NOT_FOUND_LINE);
}

TEST(Lookup, ANameInTheLastRecordOfAFullBlock) {
  // Names are read in blocks; the records at the edges of a block count.
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  std::vector<std::string> names;
  for (int i = 1; i <= 6401; ++i) names.push_back("N" + std::to_string(i));
  board.write_users("DATA", names);
  for (int user : {3200, 3201, 6400, 6401})
    EXPECT_EQ(user_of(board, "n" + std::to_string(user)),
              text("0 " + std::to_string(user) + "\n"));
}

}  // namespace
}  // namespace kelpie::testing
