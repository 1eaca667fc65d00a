// The progress line of whole set runs, in process over the fake host, whose
// standard streams can be put on its terminal and whose clock moves 300 ms
// at each look: the run's start is 300, users 1 to 3 are done by 1200, and
// user 4, at 1500, is the first a second after the start; users 5 and 6
// follow a quarter of a second or more apart. The line is seen exactly as
// the terminal gets it: rewritten in place, blanked before other text and
// at the end, and only where standard error is a terminal that the result
// lines do not go to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "driver/run.h"
#include "fake_host.h"
#include "result_lines.h"

namespace kelpie::testing {
namespace {

// Seven index slots whose third is blank: "*" holds six users, 1, 2 and 4
// to 7.
const std::vector<std::string> NAMES = {"Ada", "Bo", "",   "Cy",
                                        "Dee", "Ed", "Flo"};

// The terminal's text of a run of six users, from its first sight to its
// blanking.
const std::string SIX =
    "\r4 of 6 users\r5 of 6 users\r6 of 6 users\r            \r";

enum Terminals { NONE, ERROR_ONLY, BOTH };

struct Outcome {
  int status;
  std::string out, err, out_file;
};

Outcome run(Terminals terminals, std::vector<std::string> args,
            const std::string& users = "*", bool quiet = false,
            std::size_t data_users = NAMES.size()) {
  FakeHost host;
  host.add_file("SYSPATHS.CFG", board::config_bytes("DATA"));
  host.add_file("DATA/USERFILE.IDX", board::index_bytes(NAMES));
  host.add_file("DATA/USERFILE.DAT", board::data_bytes(data_users));
  if (!users.empty()) host.set_env("KELPIE_USERS", users);
  if (quiet) host.set_env("KELPIE_QUIET", "1");
  if (terminals != NONE) host.set_terminal(host.std_error());
  if (terminals == BOTH) host.set_terminal(host.std_output());
  host.set_clock(0, 300);
  ArgVector argv("kelpie", args);
  int status = run_main(argv.argc(), argv.argv(), host);
  return {status, host.out, host.err, host.contents("OUT.TXT")};
}

const std::string NUMBERS = "0 1\n0 2\n0 4\n0 5\n0 6\n0 7\n";

TEST(ProgressRun, AppearsAfterASecondInPlaceAndIsBlankedAtTheEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  Outcome o = run(ERROR_ONLY, {"*", ":0"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, NUMBERS);
  EXPECT_EQ(o.err, SIX + lines::BANNER);
  // With no banner, the line is still blanked.
  o = run(ERROR_ONLY, {"*", ":0"}, "*", true);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, SIX);
  // A range counts its blank names too.
  o = run(ERROR_ONLY, {"*", "=20", "7"}, "2-7");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, SIX + lines::BANNER);
  o = run(ERROR_ONLY, {"*", ":0"}, "*5-7");
  EXPECT_EQ(o.err, lines::BANNER) << "three users are done within a second";
}

// A failure's text comes after the blanked line: a report stops at user 6,
// whose record lies outside USERFILE.DAT.
TEST(ProgressRun, IsBlankedBeforeAFailuresText) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  Outcome o = run(ERROR_ONLY, {"*", ":0", ":1"}, "*", false, 5);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err,
            "\r4 of 6 users\r            \r" + std::string(lines::IO_MESSAGE));
}

// Where the result lines go decides, as much as standard error itself.
TEST(ProgressRun, OnlyWhereTheResultLinesGoElsewhere) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  struct Case {
    const char* what;
    Terminals terminals;
    std::vector<std::string> args;
    bool shown;
  } cases[] = {
      {"standard output on the same terminal", BOTH, {"*", ":0"}, false},
      {"a \"/\" file", BOTH, {"*", "/OUT.TXT", ":0"}, true},
      {"the \".\" option", BOTH, {"*", ".", ":0"}, true},
      {"standard error no terminal", NONE, {"*", ":0"}, false},
      {"standard error no terminal, a \"/\" file",
       NONE,
       {"*", "/OUT.TXT", ":0"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run(c.terminals, c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, (c.shown ? SIX : "") + lines::BANNER);
    EXPECT_EQ(o.out + o.out_file, c.args[1] == "." ? "" : NUMBERS);
  }
  // A run of one user shows none, however long it takes.
  Outcome o = run(ERROR_ONLY, {"1", ":0", ":0", ":0", ":0", ":0"}, "");
  EXPECT_EQ(o.err, lines::BANNER);
}

}  // namespace
}  // namespace kelpie::testing
