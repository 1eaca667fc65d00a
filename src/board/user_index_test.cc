#include "board/user_index.h"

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

// The indexes here hold their names as given, with zero bytes after and
// around them: board::index_bytes(names, '\0', '\0').

// The user number found for the identifier, or minus the result code, with
// a name-scan buffer of `scan_records` index records.
int lookup(const std::string& index, const char* uid, int scan_records = 4) {
  FakeHost host;
  host.add_file("USERFILE.IDX", index);
  host::File file;
  EXPECT_EQ(host::open_file(host, "USERFILE.IDX", host::OpenMode::READ, &file),
            host::Opened::OPENED);
  std::vector<char> scan(static_cast<std::size_t>(scan_records) *
                         board::INDEX_RECORD);
  try {
    return resolve_user(file, static_cast<std::int64_t>(index.size()), uid,
                        scan.data(), scan.size());
  } catch (const Failure& failure) {
    return -failure.code;
  }
}

TEST(ResolveUser, NamesIgnoreCaseAndTrailingBlanksControlsAndByte255) {
  std::string forty(40, 'n'), forty_two = forty + "XY";
  // The sixth record's name fills all 40 bytes, and the two bytes after the
  // name hold visible bytes that are no part of it.
  std::string index =
      board::index_bytes({"John Doe   ", "tab\t\r\n", "caf\xE9", "  lead",
                          "del\x7F", forty, "nbsp\xFF \xFF", "   "},
                         '\0', '\0');
  index.replace(
      5 * board::INDEX_RECORD + board::INDEX_NAME_AT + board::INDEX_NAME, 2,
      "XY");
  struct Case {
    const char* uid;
    int user;
  } cases[] = {
      {"john doe", 1},
      {"JOHN DOE  ", 1},
      {"TAB", 2},
      {"caf", -RC_NO_USER},  // a byte of 128 to 254 is a letter of the name
      {"caf\xE9", 3},
      {"caf\xE9\xFF", 3},
      {"caf\xE9\xE9", -RC_NO_USER},
      {"  lead", 4},
      {"lead", -RC_NO_USER},
      {"del\x7F", 5},
      {"del", -RC_NO_USER},
      {forty.c_str(), 6},
      {forty_two.c_str(), 6},  // only 40 characters are compared
      {"John", -RC_NO_USER},
      {"NBSP", 7},
      {"nbsp \xFF", 7},
      {"   ", -RC_NO_USER},  // a blank name is no user's, even a blank slot's
      {"\xFF\t", -RC_NO_USER},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(index, c.uid), c.user) << c.uid;
}

TEST(ResolveUser, OnlyTheLettersAToZCompareWithoutCase) {
  std::string index =
      board::index_bytes({"\xC9tienne [x]", "etienne {x}"}, '\0', '\0');
  EXPECT_EQ(lookup(index, "\xC9TIENNE [X]"), 1);
  EXPECT_EQ(lookup(index, "\xE9tienne [x]"), -RC_NO_USER);
  EXPECT_EQ(lookup(index, "ETIENNE {X}"), 2);
}

// Whatever the buffer holds, one record or more than the index, the scan
// finds the first match, in the last block too.
TEST(ResolveUser, AnyScanBufferFindsTheFirstMatch) {
  std::string index =
      board::index_bytes({"a", "b", "c", "b", "d", "e", "f"}, '\0', '\0');
  for (int records : {1, 2, 3, 7, 8}) {
    SCOPED_TRACE(records);
    EXPECT_EQ(lookup(index, "b", records), 2);
    EXPECT_EQ(lookup(index, "F", records), 7);
    EXPECT_EQ(lookup(index, "g", records), -RC_NO_USER);
  }
}

TEST(ResolveUser, NumbersUpToTheLastRecord) {
  std::string index = board::index_bytes({"a", "b", "c"}, '\0', '\0');
  EXPECT_EQ(lookup(index, "3"), 3);
  EXPECT_EQ(lookup(index, "4"), -RC_NO_USER);
  EXPECT_EQ(lookup(index, "0"), 0);
  EXPECT_EQ(lookup(index, "65535"), -1);  // wraps to a negative number
  EXPECT_EQ(lookup(index + std::string(board::INDEX_RECORD - 1, 'x'), "4"),
            -RC_NO_USER);
}

}  // namespace
}  // namespace kelpie
