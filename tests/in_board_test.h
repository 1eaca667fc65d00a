// Test support: a test whose whole runs go in process (run_main) from the
// folder of its board, as the program started there would.
//
// SetUp enters the board's folder and TearDown goes back to the folder the
// test started in, so that a test's relative paths (SYSPATHS.CFG first,
// the "." option's file) are the board's.

#ifndef KELPIE_TESTS_IN_BOARD_TEST_H_
#define KELPIE_TESTS_IN_BOARD_TEST_H_

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "board_fixture.h"

namespace kelpie::testing {

class InBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(board_.root().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }

  TempBoard board_;

 private:
  std::string saved_cwd_;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_IN_BOARD_TEST_H_
