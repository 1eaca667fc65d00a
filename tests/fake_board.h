// Test support: a board on the fake host, for the unit tests of the board's
// search, under either rule set (board_files_test.cc, paths_posix_test.cc).

#ifndef KELPIE_TESTS_FAKE_BOARD_H_
#define KELPIE_TESTS_FAKE_BOARD_H_

#include <string>
#include <utility>

#include "board/board_files.h"
#include "board_bytes.h"
#include "fake_host.h"
#include "host/paths.h"
#include "result_code.h"

namespace kelpie::testing {

inline std::string config_with(const std::string& dir) {
  return board::config_bytes(dir);
}

// USERFILE.IDX and USERFILE.DAT of one record each in `dir`, of the bytes
// 'i' and 'd', joined to it as the linked path rules join them.
inline void add_board(FakeHost& host, const std::string& dir) {
  host.add_file(host::join_path(dir, "USERFILE.IDX"),
                std::string(board::INDEX_RECORD, 'i'));
  host.add_file(host::join_path(dir, "USERFILE.DAT"),
                std::string(board::USER_RECORD, 'd'));
}

// The path of the index as it was last opened ("" when it was not).
inline std::string index_path(const FakeHost& host) {
  for (auto it = host.opened().rbegin(); it != host.opened().rend(); ++it) {
    std::string upper = *it;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".IDX") == 0)
      return *it;
  }
  return "";
}

// The result code open_board_files fails with, or 0 when it succeeds.
inline int code_of(FakeHost& host, BoardFiles* files = nullptr,
                   bool shows_only = false) {
  try {
    BoardFiles found;
    open_board_files(host, {}, shows_only, &found);
    if (files != nullptr) *files = std::move(found);
    return 0;
  } catch (const Failure& failure) {
    return failure.code;
  }
}

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAKE_BOARD_H_
