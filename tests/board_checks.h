// Checks shared by the whole-program tests of the board's safety: the board
// files taken whole, USERFILE.DAT compared without printing its bytes, the
// data folder left with the board files alone, another program's lock on a
// record, and the lines and bytes of a change run over a set of users.

#ifndef KELPIE_TESTS_BOARD_CHECKS_H_
#define KELPIE_TESTS_BOARD_CHECKS_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "board_bytes.h"
#include "board_fixture.h"

namespace kelpie::testing {

// The users of the standard board these tests make.
inline constexpr int USERS = 5;
// The board's own numbers, not the program's constants.
inline constexpr int RECORD = 1048;

// The three board files of a standard board, for checking them whole.
struct Snapshot {
  std::string config, index, data;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const TempBoard& board) {
  return {board.read("SYSPATHS.CFG"), board.read("DATA/USERFILE.IDX"),
          board.read("DATA/USERFILE.DAT")};
}

// Whether USERFILE.DAT holds `want`, what the test calls `what`, said
// without its bytes: else how many users differ from it, and the first of
// them.
inline ::testing::AssertionResult data_is(const TempBoard& board,
                                          const std::string& want,
                                          const char* what) {
  const std::string got = board.read("DATA/USERFILE.DAT");
  if (got == want) return ::testing::AssertionSuccess();
  if (got.size() != want.size())
    return ::testing::AssertionFailure()
           << "USERFILE.DAT is " << got.size() << " bytes, not " << what
           << "'s " << want.size();
  long users = 0, first = 0;
  for (std::size_t at = 0; at < want.size(); at += board::USER_RECORD)
    if (got.compare(at, board::USER_RECORD, want, at, board::USER_RECORD) !=
        0) {
      ++users;
      if (first == 0) first = static_cast<long>(at / board::USER_RECORD) + 1;
    }
  return ::testing::AssertionFailure()
         << "USERFILE.DAT is not " << what << ": " << users
         << " users differ, the first user " << first;
}

// Whether the entries of a board's data folder are USERFILE.DAT and
// USERFILE.IDX alone: no journal, no temporary file, nothing else left.
inline ::testing::AssertionResult board_files_only(
    const std::vector<std::string>& data_entries) {
  if (data_entries == std::vector<std::string>{"USERFILE.DAT", "USERFILE.IDX"})
    return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "DATA holds";
  for (const std::string& name : data_entries) failure << " " << name;
  if (data_entries.empty()) failure << " nothing";
  return failure;
}

// Takes a write lock on bytes of the file, as another program would; -1 when
// the file system has none.
inline int hold_lock(const std::string& path, off_t start, off_t length) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Field 18 of a user, the number that ":18" shows.
inline int field_18(const TempBoard& board, int user) {
  return int16_value(board.field(user, 18));
}

// The lines of ":0 =18 7" for each of the users.
inline std::string lines_of(const std::vector<int>& users) {
  std::string lines;
  for (int user : users)
    lines += text("0 " + std::to_string(user) + "\n") + updated(18);
  return lines;
}

// Checks that field 18 holds 7 for exactly the users `changed`, and that no
// other byte of USERFILE.DAT differs from `before`.
inline void expect_changed(const TempBoard& board, const std::string& before,
                           const std::vector<int>& changed) {
  std::string want = before;
  for (int user : changed)
    board::set_field_bytes(want, user, 18, int16_bytes(7));
  std::string got = board.read("DATA/USERFILE.DAT");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got[i], want[i])
        << "user " << i / RECORD + 1 << " byte " << i % RECORD;
}

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_BOARD_CHECKS_H_
