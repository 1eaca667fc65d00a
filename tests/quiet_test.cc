// KELPIE_QUIET: set and not empty, it leaves out the banner of a run that
// ends with 0, and of one that would but for result lines it lost (which
// still says so). Everything else on standard error stays: the usage
// screen, each code's message and every further line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

TEST(QuietRuns, OnlyTheBannerIsLeftOut) {
  const std::string wait_line =
      text("KELPIE_LOCK_WAIT: not a number of seconds; waiting 10.\n");
  const std::string not_a_set =
      text("KELPIE_USERS: not * or N-M; nothing was done.\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;  // besides PATH
    int status;
    std::string out, err;
    Stream out_stream = Stream::PIPE;
  } cases[] = {
      {"a show", {"2", ":0"}, {"KELPIE_QUIET=1"}, 0, text("0 2\n"), ""},
      {"a change",
       {"2", "=14", "5", ":14"},
       {"KELPIE_QUIET=yes"},
       0,
       updated(14) + text("0 5\n"),
       ""},
      {"into a file", {"2", "/OUT.TXT", ":0"}, {"KELPIE_QUIET=1"}, 0, "", ""},
      {"an empty KELPIE_QUIET",
       {"2", ":0"},
       {"KELPIE_QUIET="},
       0,
       text("0 2\n"),
       BANNER},
      {"no KELPIE_QUIET", {"2", ":0"}, {}, 0, text("0 2\n"), BANNER},
      // Every other text on standard error stays.
      {"a further line",
       {"2", "=14", "6"},
       {"KELPIE_QUIET=1", "KELPIE_LOCK_WAIT=x"},
       0,
       updated(14),
       wait_line},
      {"a syntax error", {"2", ":99"}, {"KELPIE_QUIET=1"}, 1, SYNTAX_LINE, ""},
      {"no such user", {"9", ":0"}, {"KELPIE_QUIET=1"}, 2, NOT_FOUND_LINE, ""},
      {"no record", {"0", ":1"}, {"KELPIE_QUIET=1"}, 3, IO_LINE, IO_MESSAGE},
      {"an output that is refused",
       {"2", "/USERFILE.DAT", ":0"},
       {"KELPIE_QUIET=1"},
       4,
       NO_FILES_LINE,
       NO_FILES_MESSAGE},
      {"a KELPIE_USERS that is no set",
       {"*", ":0"},
       {"KELPIE_QUIET=1", "KELPIE_USERS=x"},
       5,
       "",
       not_a_set},
      // A run whose lines were lost still says so, and only that.
      {"lost lines",
       {"2", "=14", "7", ":14"},
       {"KELPIE_QUIET=1"},
       3,
       "",
       LOST_MESSAGE,
       Stream::FULL},
      {"lost lines of a failure",
       {"9", ":0"},
       {"KELPIE_QUIET=1"},
       2,
       "",
       LOST_MESSAGE,
       Stream::FULL},
  };
  for (const Case& c : cases) {
    // DOSBox has no full device to write to (the FreeDOS tests fill a disk).
    if (dos() && c.out_stream == Stream::FULL) continue;
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(3);
    RunOptions options{.out = c.out_stream};
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    Result r = board.run(c.args, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }

  // The usage screen stays whole.
  TempBoard board;
  board.make_standard(3);
  const Result usage = board.run({"2"});
  ASSERT_EQ(usage.status, 5);
  ASSERT_EQ(usage.err.rfind(text(lines::USAGE_FIRST), 0), 0u) << usage.err;
  Result r = board.run({"2"}, {.env = {"PATH=", "KELPIE_QUIET=1"}});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, usage.err);
}

}  // namespace
}  // namespace kelpie::testing
