// The progress line of a set run, from outside, on pseudo-terminals: a set
// run of three users that waits a second for user 2's record, which the test
// holds locked, shows how many users have run on a standard error that is a
// terminal, and blanks the line before its banner; it shows nothing where
// standard error is a file or a pipe, nor where its result lines go to that
// same terminal. (That the line waits a second, shows at most four times a
// second and goes before a failure's text is progress_run_test.cc's, over a
// clock of the test's.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

constexpr int SET = 3;

struct SlowRun {
  Result result;
  std::string out_file, err_file;
};

// `args` after the user argument "*", with KELPIE_USERS=*, on a board of
// three users: user 2's record is held locked until a second after user 1
// was changed, so that the run has gone on for more than a second when it
// gets past user 2. The phrases must change field 24 first.
SlowRun slow_set_run(std::vector<std::string> args, RunOptions options) {
  TempBoard board;
  board.make_standard(SET);
  board.write("ERR.TXT", "");
  const std::string first = board.field(1, 24);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), RECORD + 100, 1);
  if (fd < 0) return {};
  args.insert(args.begin(), "*");
  options.env = {"PATH=", "KELPIE_USERS=*"};
  options.err_file = "ERR.TXT";
  auto running =
      std::async(std::launch::async, [&] { return board.run(args, options); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (board.field(1, 24) == first &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  close(fd);
  SlowRun run{running.get(), board.read("OUT.TXT"), board.read("ERR.TXT")};
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  return run;
}

// The progress line's writes at the start of what a terminal got ("\rN of 3
// users", each in place of the last, the count going up), in `counts`, and
// the text after their blanking, in `rest`; false when they are not so
// written or not blanked, a carriage return and blanks over the last one.
bool split_progress(const std::string& seen, std::vector<int>* counts,
                    std::string* rest) {
  const std::string tail = " of " + std::to_string(SET) + " users";
  std::size_t at = 0, width = 0;
  counts->clear();
  while (at + 1 < seen.size() && seen[at] == '\r' && seen[at + 1] >= '0' &&
         seen[at + 1] <= '9') {
    std::size_t end = seen.find_first_not_of("0123456789", at + 1);
    if (end == std::string::npos || seen.compare(end, tail.size(), tail) != 0)
      return false;
    int count = std::stoi(seen.substr(at + 1, end - at - 1));
    if (count < 1 || count > SET ||
        (!counts->empty() && count <= counts->back()))
      return false;
    counts->push_back(count);
    width = end + tail.size() - at - 1;
    at = end + tail.size();
  }
  if (!counts->empty()) {
    const std::string blank = "\r" + std::string(width, ' ') + "\r";
    if (seen.compare(at, blank.size(), blank) != 0) return false;
    at += blank.size();
  }
  *rest = seen.substr(at);
  return true;
}

const std::string CHANGED = updated(24) + updated(24) + updated(24);

TEST(ProgressOnATerminal, ShowsOnceASecondHasGoneAndIsBlankedBeforeTheBanner) {
  KELPIE_POSIX_ONLY("pseudo-terminals are the POSIX host's");
  struct Case {
    const char* what;
    Stream out;
  } cases[] = {
      {"standard output a pipe", Stream::PIPE},
      {"standard output another terminal", Stream::TERMINAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlowRun run =
        slow_set_run({"+24", "1"}, {.out = c.out, .err = Stream::TERMINAL});
    if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
    EXPECT_EQ(run.result.out, CHANGED);
    std::vector<int> counts;
    std::string rest;
    ASSERT_TRUE(split_progress(run.result.err, &counts, &rest))
        << run.result.err;
    ASSERT_FALSE(counts.empty()) << "no progress: " << run.result.err;
    EXPECT_GE(counts[0], 2) << "shown before user 2's wait";
    EXPECT_EQ(rest, BANNER);
  }
}

TEST(ProgressOnATerminal, NoneOnTheTerminalThatTheResultLinesGoTo) {
  KELPIE_POSIX_ONLY("pseudo-terminals are the POSIX host's");
  SlowRun run = slow_set_run({"+24", "1"},
                             {.out = Stream::TERMINAL, .err = Stream::ON_OUT});
  if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
  EXPECT_EQ(run.result.out, CHANGED + BANNER);
  // Result lines in a "/" file leave the terminal to the line.
  run = slow_set_run({"/OUT.TXT", "+24", "1"},
                     {.out = Stream::TERMINAL, .err = Stream::ON_OUT});
  EXPECT_EQ(run.out_file, CHANGED);
  std::vector<int> counts;
  std::string rest;
  ASSERT_TRUE(split_progress(run.result.out, &counts, &rest)) << run.result.out;
  EXPECT_FALSE(counts.empty()) << "no progress: " << run.result.out;
  EXPECT_EQ(rest, BANNER);
}

TEST(ProgressOnATerminal, NeverIntoAFileOrAPipe) {
  KELPIE_POSIX_ONLY("pseudo-terminals are the POSIX host's");
  SlowRun run = slow_set_run({"+24", "1"}, {.out = Stream::TERMINAL});
  if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
  EXPECT_EQ(run.result.out, CHANGED);
  EXPECT_EQ(run.result.err, BANNER) << "standard error a pipe";
  run = slow_set_run({"+24", "1"},
                     {.out = Stream::TERMINAL, .err = Stream::APPEND});
  EXPECT_EQ(run.result.out, CHANGED);
  EXPECT_EQ(run.err_file, BANNER) << "standard error a file";
}

}  // namespace
}  // namespace kelpie::testing
