// Runs over a set of users, from outside: a user argument of "*" with
// KELPIE_USERS set runs the phrases for every user of the set, and any
// other run stays the run of one user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

const std::string NOT_A_SET = "KELPIE_USERS: not * or N-M; nothing was done.\n";

RunOptions users_env(const std::string& users) {
  return {.env = {"PATH=", "KELPIE_USERS=" + users}};
}

// Six users: 2 to 5 have blank names (empty, blanks and a tab, a no-break
// space, a first zero byte before visible bytes).
const std::vector<std::string> NAMES = {
    "Ada", "", " \t ", "\xFF", std::string("\0Bob", 4), "Cy"};

TEST(UserSets, TheFormsAndTheirEdges) {
  struct Case {
    const char* what;
    const char* users;  // KELPIE_USERS; nullptr: not set
    std::vector<std::string> args;
    int status;
    std::vector<int> changed;
    std::string out, err;  // "" for out: the lines of `changed`
  } cases[] = {
      {"every named user, blanks passed over", "*", {"*"}, 0, {1, 6}},
      {"one user", "1-1", {"*"}, 0, {1}},
      {"a range, blank names included", "2-4", {"*"}, 0, {2, 3, 4}},
      {"the named ones of a range", "*2-6", {"*"}, 0, {6}},
      {"from 0: from user 1", "0-5", {"*"}, 0, {1, 2, 3, 4, 5}},
      {"beyond the index, no wrap", "1-70000", {"*"}, 0, {1, 2, 3, 4, 5, 6}},
      {"N above M", "3-2", {"*"}, 2, {}, NOT_FOUND_LINE},
      {"only user 0", "0-0", {"*"}, 2, {}, NOT_FOUND_LINE},
      {"no named user in the range", "*2-5", {"*"}, 2, {}, NOT_FOUND_LINE},
      {"past the last user", "7-9", {"*"}, 2, {}, NOT_FOUND_LINE},
      {"a trailing blank", "* ", {"*"}, 5, {}, "-", NOT_A_SET},
      {"a range with a trailing blank", "1-2 ", {"*"}, 5, {}, "-", NOT_A_SET},
      {"no upper end", "1-", {"*"}, 5, {}, "-", NOT_A_SET},
      {"a list", "1,2", {"*"}, 5, {}, "-", NOT_A_SET},
      {"a bad phrase at the end",
       "*",
       {"*", ":0", "=18", "7", ":99"},
       1,
       {},
       SYNTAX_LINE},
      {"a value missing at the end",
       "*",
       {"*", ":0", "=18", "7", "=18"},
       1,
       {},
       SYNTAX_LINE},
      {"not set: \"*\" is a name", nullptr, {"*"}, 2, {}, NOT_FOUND_LINE},
      {"empty: \"*\" is a name", "", {"*"}, 2, {}, NOT_FOUND_LINE},
      {"set, but the user is named", "*", {"Cy"}, 0, {6}},
      {"set, and a number", "1-6", {"6"}, 0, {6}},
      {"set, and \"*\" with more", "*", {"**"}, 2, {}, NOT_FOUND_LINE},
      {"a bad set, but the user is named", "* ", {"Cy"}, 0, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.write_config("SYSPATHS.CFG", "DATA");
    board.write_users("DATA", NAMES);
    const std::string before = board.read("DATA/USERFILE.DAT");
    std::vector<std::string> args = c.args;
    if (args.size() == 1) args.insert(args.end(), {":0", "=18", "7"});
    RunOptions options{.env = {"PATH="}};
    if (c.users != nullptr) options = users_env(c.users);
    Result r = board.run(args, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out.empty()  ? lines_of(c.changed)
                     : c.out == "-" ? ""
                                    : c.out);
    EXPECT_EQ(r.err, c.status == 0 ? BANNER : c.status == 5 ? text(c.err) : "");
    expect_changed(board, before, c.changed);
  }
}

// A set that is none of the forms is refused before anything else is done,
// its line after the code page's, if there is one.
TEST(UserSets, ARefusedSetSpeaksAfterTheCodePage) {
  KELPIE_POSIX_ONLY("KELPIE_CODEPAGE");
  TempBoard board;
  Result r = board.run({"*", ":0"},
                       {.env = {"PATH=", "LANG=C.UTF-8", "KELPIE_CODEPAGE=1252",
                                "KELPIE_USERS=all"}});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "KELPIE_CODEPAGE: unknown code page; using 437.\n" + NOT_A_SET);
}

// A user who registered as "*" never stands for a set, and stays a user
// whom the run of one user finds by that name.
TEST(UserSets, AnIndexNamedAsteriskRefusesTheSet) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  board.write_users("DATA", {"Ada", "*", "Cy"});
  const std::string before = board.read("DATA/USERFILE.DAT");
  for (const char* users : {"*", "1-3", "*1-1"}) {
    SCOPED_TRACE(users);
    Result r = board.run({"*", ":0", "=18", "7"}, users_env(users));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, NOT_FOUND_LINE);
    expect_changed(board, before, {});
  }
  Result r = board.run({"*", ":0", "=18", "7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines_of({2}));
  expect_changed(board, before, {2});
}

// Runs the lines of a batch file, DOOR.BAT, with the program beside it as
// KELPIE.EXE: under Windows' cmd, or DOS's COMMAND.COM inside DOSBox. The
// program then gets each command line exactly as the batch file writes it,
// not as a runner would quote an argument vector.
Result run_batch(const TempBoard& board,
                 const std::vector<std::string>& lines) {
  std::filesystem::copy_file(std::getenv("KELPIE_BINARY"),
                             board.path("KELPIE.EXE"),
                             std::filesystem::copy_options::overwrite_existing);
  std::string batch = "@ECHO OFF\r\n";
  for (const std::string& line : lines) batch += line + "\r\n";
  board.write("DOOR.BAT", batch);
  if (windows()) return board.run({"/c", "DOOR.BAT"}, {.argv0 = "cmd"});
  return board.run({"/C", "DOOR.BAT"}, {.argv0 = "Z:\\COMMAND.COM"});
}

// Where the program splits its own command line (DOS, Windows), only a *
// that the line holds bare asks for the set: quoted, as a door passes what
// its caller typed ("%TARGET%" with TARGET * or "*", which becomes ""*""),
// it is a name, and KELPIE_USERS is not even read. Each run's errorlevel is
// recorded as IF ERRORLEVEL tells it.
TEST(UserSets, OnlyABareAsteriskOnTheCommandLineIsTheSet) {
  if (!dos_rules())
    GTEST_SKIP() << "DOS and Windows: a POSIX shell hands over no quotes";
  TempBoard board;
  board.make_standard(3);
  const std::string before = board.read("DATA/USERFILE.DAT");
  // Lines that record exactly errorlevel `code` of the run before in NAME.LVL.
  auto exactly = [](int code, const std::string& name) {
    return "IF NOT ERRORLEVEL " + std::to_string(code + 1) + " IF ERRORLEVEL " +
           std::to_string(code) + " ECHO X> " + name + ".LVL";
  };
  const std::vector<std::string> lines = {
      "SET KELPIE_USERS=*",
      "KELPIE \"*\" :0 +15 10 > Q1.TXT",
      exactly(2, "Q1"),
      "KELPIE \"\"*\"\" :0 +15 10 > Q2.TXT",
      exactly(2, "Q2"),
      "SET TARGET=*",
      "KELPIE \"%TARGET%\" :0 +15 10 > Q3.TXT",
      exactly(2, "Q3"),
      "SET TARGET=\"*\"",
      "KELPIE \"%TARGET%\" :0 +15 10 > Q4.TXT",
      exactly(2, "Q4"),
      "SET KELPIE_USERS=all",  // not read for a quoted *
      "KELPIE \"*\" :0 +15 10 > Q5.TXT",
      exactly(2, "Q5"),
      "SET KELPIE_USERS=*",
      "KELPIE * :0 =18 7 > Q6.TXT",
      exactly(0, "Q6"),
      "SET KELPIE_USERS=",
  };
  Result r = run_batch(board, lines);
  EXPECT_EQ(r.out, "");
  for (const std::string q : {"Q1", "Q2", "Q3", "Q4", "Q5"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(board.read(q + ".TXT"), NOT_FOUND_LINE);
    EXPECT_TRUE(board.exists(q + ".LVL"));
  }
  EXPECT_EQ(board.read("Q6.TXT"), lines_of({1, 2, 3}));
  EXPECT_TRUE(board.exists("Q6.LVL"));
  expect_changed(board, before, {1, 2, 3});

  // On Windows the line holds the program's own name first, quoted or not,
  // which is skipped as the C runtime skips it.
  if (!windows()) return;
  r = run_batch(board, {"SET KELPIE_USERS=*", "\"KELPIE.EXE\" * :0 > S1.TXT",
                        "\"KELPIE.EXE\" \t * :0 > S2.TXT",
                        "\"KELPIE.EXE\" \"*\" :0 > N1.TXT",
                        "KELPIE.EXE *\"\" :0 > N2.TXT", "SET KELPIE_USERS="});
  EXPECT_EQ(r.out, "");
  for (const std::string s : {"S1", "S2"})
    EXPECT_EQ(board.read(s + ".TXT"), text("0 1\n0 2\n0 3\n")) << s;
  for (const std::string n : {"N1", "N2"})
    EXPECT_EQ(board.read(n + ".TXT"), NOT_FOUND_LINE) << n;
}

// A set over more records than one block of the index holds (4 records on
// DOS, 3200 elsewhere): the blank names are passed over wherever they lie.
TEST(UserSets, TheIndexIsWalkedBlockByBlock) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "DATA");
  std::vector<std::string> names;
  std::vector<int> named;
  for (int user = 1; user <= 3300; ++user) {
    bool blank = user % 7 == 0 || (user >= 15 && user <= 18);
    names.push_back(blank ? "" : "User " + std::to_string(user));
    if (!blank && user >= 10 && user <= 3210) named.push_back(user);
  }
  board.write_users("DATA", names);
  const std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"*", ":0", "=18", "7"}, users_env("*10-3210"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines_of(named));
  expect_changed(board, before, named);
}

// A long command line (on DOS through CMDLINE, beyond the tail's 126
// bytes) runs for every user of the set: its values are checked once and
// converted again for each user, so memory does not grow with the users.
TEST(UserSets, ALongCommandLineForEveryUser) {
  TempBoard board;
  board.make_standard(40);
  std::vector<std::string> args{"*"};
  std::string lines;
  for (int i = 0; i < 26; ++i) {
    args.push_back("=13");
    args.push_back(std::string(70, static_cast<char>('a' + i)) + "!");
    lines += updated(13);
  }
  args.push_back(":13");
  const std::string last = std::string(70, 'z') + "!";
  Result r = board.run(args, users_env("*"));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int user = 1; user <= 40; ++user)
    want += lines + text("0 " + last + "\n");
  EXPECT_EQ(r.out, want);
  for (int user = 1; user <= 40; ++user)
    ASSERT_EQ(board.field(user, 13), text_bytes(last, 80)) << "user " << user;
}

// A record missing from USERFILE.DAT ends a changing set before its first
// write: no user is changed, its failure line is its only line, and no
// journal is left. A report shows the users before it.
TEST(UserSets, AMissingRecordChangesNoUser) {
  TempBoard board;
  board.make_standard(6);
  std::string data = board.read("DATA/USERFILE.DAT");
  board.write("DATA/USERFILE.DAT", data.substr(0, 4 * RECORD));
  const std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"*", ":0", "=18", "7"}, users_env("*"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE + text("User 5's record lies outside "
                                     "USERFILE.DAT; no user was changed.\n"));
  expect_changed(board, before, {});
  EXPECT_TRUE(board_files_only(board.entries("DATA")));

  r = board.run({"*", ":0", ":18"}, users_env("*"));
  EXPECT_EQ(r.status, 3);
  std::string shown;
  for (int user = 1; user <= 4; ++user)
    shown += text("0 " + std::to_string(user) + "\n0 " +
                  std::to_string(field_18(board, user)) + "\n");
  EXPECT_EQ(r.out, shown + text("0 5\n") + IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE);
}

// The output options hold for the whole set: one file for every user's
// lines, or none at all.
TEST(UserSets, TheOutputOptions) {
  TempBoard board;
  board.make_standard(4);
  const std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"*", "/OUT.TXT", ":0", "=18", "7"}, users_env("2-3"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(board.read("OUT.TXT"), lines_of({2, 3}));
  expect_changed(board, before, {2, 3});

  r = board.run({"*", ".", ":0", "=18", "7"}, users_env("*"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, BANNER);
  EXPECT_FALSE(has_temp_file(board));
  expect_changed(board, before, {1, 2, 3, 4});

  // A failure of the set comes after the output is open: it is in the file.
  r = board.run({"*", "/OUT.TXT", ":0", "=18", "7"}, users_env("5-6"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(board.read("OUT.TXT"), NOT_FOUND_LINE);
  // A bad set is refused before any file is looked for or made.
  ASSERT_EQ(unlink(board.path("OUT.TXT").c_str()), 0);
  r = board.run({"*", "/OUT.TXT", ":0"}, users_env("5"));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, text(NOT_A_SET));
  EXPECT_FALSE(board.exists("OUT.TXT"));
}

// Result lines that cannot be written (a reader of the pipe gone before the
// run starts, a full device) do not stop the set: every user is changed,
// and the run ends with 3 and says why. A failure on the way keeps its
// code, and changes no user.
TEST(UserSets, LostLinesLetTheSetGoOnToItsEnd) {
  KELPIE_NOT_ON_DOS("a full stream (/dev/full) and pipes of the host");
  for (Stream lost : {Stream::BROKEN, Stream::FULL}) {
    if (lost == Stream::BROKEN && windows()) continue;  // a POSIX pipe
    SCOPED_TRACE(lost == Stream::BROKEN ? "a broken pipe" : "a full device");
    TempBoard board;
    board.make_standard(5);
    const std::string before = board.read("DATA/USERFILE.DAT");
    RunOptions options = users_env("*");
    options.out = lost;
    Result r = board.run({"*", ":0", "=18", "7"}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, BANNER + LOST_MESSAGE);
    expect_changed(board, before, {1, 2, 3, 4, 5});

    board.write("DATA/USERFILE.DAT", before.substr(0, 3 * RECORD));
    r = board.run({"*", ":0", "=18", "7"}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE +
                         text("User 4's record lies outside USERFILE.DAT; no "
                              "user was changed.\n") +
                         LOST_MESSAGE);
    expect_changed(board, before.substr(0, 3 * RECORD), {});
  }
}

}  // namespace
}  // namespace kelpie::testing
