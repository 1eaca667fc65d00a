// The standard streams: closed or broken ones lose only their own text and
// cost no byte of the board, and a stream opened on a board file, or named
// like one, gets no byte of the run.
//
// Every case checks SYSPATHS.CFG, USERFILE.IDX and USERFILE.DAT whole
// afterwards, and that no temporary output file is left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"
#include "child_process.h"

namespace kelpie::testing {
namespace {

// What a run did with open streams on a fresh board: the reference for the
// same run with its streams closed or broken.
struct Reference {
  Result result;
  Snapshot files;
  std::string out_file;
};

Reference reference_run(const std::vector<std::string>& args) {
  TempBoard board;
  board.make_standard(USERS);
  Reference ref;
  ref.result = board.run(args);
  ref.files = snapshot(board);
  ref.out_file = board.read("OUT.TXT");
  return ref;
}

const std::vector<std::vector<std::string>> SHOW_AND_CHANGE_RUNS = {
    {"2", ":1", ":15", ":23"},
    {"2", "=1", "Bob", "+18", "5", "-23", "A", ":1"},
    {"User 3", "/OUT.TXT", "=13", "notes", ":13"},
    {"4", ".", "+50", "7"},
    {"2", ":99"},  // a syntax error, after nothing
};

TEST(ClosedStandardStreams, OnlyTheirOwnTextIsLost) {
  KELPIE_NOT_UNDER_WINE(
      "Wine does not start a program whose standard "
      "descriptors are closed: the run hangs");
  struct Closed {
    bool in, out, err;
  } combinations[] = {{true, true, false},
                      {true, false, true},
                      {false, true, true},
                      {true, true, true}};
  for (const auto& args : SHOW_AND_CHANGE_RUNS) {
    Reference ref = reference_run(args);
    for (const Closed& c : combinations) {
      SCOPED_TRACE(::testing::Message()
                   << args[0] << " " << args[1] << " closed: " << c.in << c.out
                   << c.err);
      TempBoard board;
      board.make_standard(USERS);
      RunOptions options;
      if (c.in) options.in = Stream::CLOSED;
      if (c.out) options.out = Stream::CLOSED;
      if (c.err) options.err = Stream::CLOSED;
      Result r = board.run(args, options);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, ref.result.status);
      EXPECT_TRUE(snapshot(board) == ref.files);
      EXPECT_EQ(board.read("OUT.TXT"), ref.out_file);
      if (!c.out) {
        EXPECT_EQ(r.out, ref.result.out);
      }
      if (!c.err) {
        EXPECT_EQ(r.err, ref.result.err);
      }
      EXPECT_FALSE(has_temp_file(board));
    }
  }
}

// A reader that went away before the run started (no race: the pipe's
// reading end is closed before the program starts) does not kill the run,
// and the run keeps its changes. Result lines lost in a broken standard
// output end a run that would end with 0 with 3, and standard error says
// so; a broken standard error changes nothing.
TEST(BrokenPipes, TheRunKeepsItsChangesAndSaysWhenLinesAreLost) {
  KELPIE_POSIX_ONLY("SIGPIPE");
  for (const auto& args : SHOW_AND_CHANGE_RUNS) {
    Reference ref = reference_run(args);
    for (bool broken_out : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << args[0] << " " << args[1]
                   << (broken_out ? " stdout" : " stderr"));
      TempBoard board;
      board.make_standard(USERS);
      RunOptions options;
      (broken_out ? options.out : options.err) = Stream::BROKEN;
      Result r = board.run(args, options);
      EXPECT_FALSE(r.timed_out);
      // Lines were lost when the run wrote any to standard output.
      bool lost = broken_out && !ref.result.out.empty();
      int status = lost && ref.result.status == 0 ? 3 : ref.result.status;
      EXPECT_EQ(r.status, status);  // not killed by SIGPIPE
      EXPECT_TRUE(snapshot(board) == ref.files);
      EXPECT_EQ(board.read("OUT.TXT"), ref.out_file);
      if (broken_out) {
        EXPECT_EQ(r.err, ref.result.err + (lost ? LOST_MESSAGE : ""));
      } else {
        EXPECT_EQ(r.out, ref.result.out);
      }
      EXPECT_FALSE(has_temp_file(board));
    }
  }
}

// Standard output or standard error opened on a board file (">>
// USERFILE.DAT", "1<> SYSPATHS.CFG") gets no byte: the run ends with code 4
// before any change, its line on the other stream when that one is free.
TEST(StandardStreams, ABoardFileAsAStreamGetsNoByte) {
  KELPIE_NOT_ON_DOS(
      "DOS gives inherited handles no name, so standard output and standard "
      "error are not compared with the board files there");
  KELPIE_NOT_UNDER_WINE(
      "Wine cannot tell the identity of a standard stream that a POSIX "
      "process opened (it has no Windows name); the next test redirects "
      "through cmd.exe");
  struct Case {
    const char* what;
    Stream out, err;
    std::string out_file, err_file;
    std::vector<std::string> args;
    // A board file that is missing ("-" before it) or that the run, as
    // nobody, may not open ("!" before it): the run fails before it opens
    // the board files that the streams are, or without opening them.
    std::string broken;
    // What the free stream shows: on standard error when standard output
    // is the board file, else on standard output.
    std::string shown;
  } cases[] = {
      {">> USERFILE.DAT",
       Stream::APPEND,
       Stream::PIPE,
       "DATA/USERFILE.DAT",
       "",
       {"2", "=1", "x", ":1"},
       "",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"1<> USERFILE.DAT",
       Stream::READ_WRITE,
       Stream::PIPE,
       "DATA/USERFILE.DAT",
       "",
       {"1", ":1"},
       "",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"1<> SYSPATHS.CFG, no USERFILE.DAT",
       Stream::READ_WRITE,
       Stream::PIPE,
       "SYSPATHS.CFG",
       "",
       {"1", ":1"},
       "-DATA/USERFILE.DAT",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {">> a hard link of USERFILE.IDX",
       Stream::APPEND,
       Stream::PIPE,
       "hard.idx",
       "",
       {"2", "/OUT.TXT", "+18", "1"},
       "",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> USERFILE.DAT",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "DATA/USERFILE.DAT",
       {"2", "=1", "x"},
       "",
       NO_FILES_LINE},
      // Named like no board file, standard error is known by its identity
      // alone: when USERFILE.DAT opens, and again at the end.
      {"2>> a hard link of USERFILE.DAT",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "hard.dat",
       {"2", "=1", "x"},
       "",
       NO_FILES_LINE},
      {"2>> a hard link of USERFILE.DAT, a show",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "hard.dat",
       {"2", ":1"},
       "",
       NO_FILES_LINE},
      {"2<> SYSPATHS.CFG",
       Stream::PIPE,
       Stream::READ_WRITE,
       "",
       "SYSPATHS.CFG",
       {"2", "."},
       "",
       NO_FILES_LINE},
      {">> USERFILE.DAT 2>&1",
       Stream::APPEND,
       Stream::ON_OUT,
       "DATA/USERFILE.DAT",
       "",
       {"2", "=1", "x"},
       "",
       ""},
      // Board files that the run never opens are compared by their paths.
      {">> USERFILE.DAT, no USERFILE.IDX",
       Stream::APPEND,
       Stream::PIPE,
       "DATA/USERFILE.DAT",
       "",
       {"1", ":1"},
       "-DATA/USERFILE.IDX",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"1<> USERFILE.DAT, no USERFILE.IDX",
       Stream::READ_WRITE,
       Stream::PIPE,
       "DATA/USERFILE.DAT",
       "",
       {"1", ":1"},
       "-DATA/USERFILE.IDX",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> USERFILE.DAT, no USERFILE.IDX",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "DATA/USERFILE.DAT",
       {"1", ":1"},
       "-DATA/USERFILE.IDX",
       NO_FILES_LINE},
      {"2>> a hard link of USERFILE.DAT, no USERFILE.IDX",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "hard.dat",
       {"1", ":1"},
       "-DATA/USERFILE.IDX",
       NO_FILES_LINE},
      {">> USERFILE.IDX, USERFILE.DAT missing",
       Stream::APPEND,
       Stream::PIPE,
       "DATA/USERFILE.IDX",
       "",
       {"1", ":1"},
       "-DATA/USERFILE.DAT",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {">> USERFILE.DAT, which this user may not open",
       Stream::APPEND,
       Stream::PIPE,
       "DATA/USERFILE.DAT",
       "",
       {"1", ":1"},
       "!DATA/USERFILE.DAT",
       NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> USERFILE.IDX, which this user may not open",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "DATA/USERFILE.IDX",
       {"1", ":1"},
       "!DATA/USERFILE.IDX",
       NO_FILES_LINE},
      {"1<> SYSPATHS.CFG, which this user may not open",
       Stream::READ_WRITE,
       Stream::PIPE,
       "SYSPATHS.CFG",
       "",
       {"1", ":1"},
       "!SYSPATHS.CFG",
       NO_FILES_LINE + NO_FILES_MESSAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(USERS);
    ASSERT_EQ(::link(board.path("DATA/USERFILE.IDX").c_str(),
                     board.path("hard.idx").c_str()),
              0);
    ASSERT_EQ(::link(board.path("DATA/USERFILE.DAT").c_str(),
                     board.path("hard.dat").c_str()),
              0);
    const std::string broken = c.broken.empty() ? "" : c.broken.substr(1);
    if (c.broken[0] == '-') unlink(board.path(broken).c_str());
    if (c.broken[0] == '!') chmod(board.path(broken).c_str(), 0600);
    const Snapshot before = snapshot(board);
    Result r = board.run(c.args, {.as_nobody = c.broken[0] == '!',
                                  .out = c.out,
                                  .err = c.err,
                                  .out_file = c.out_file,
                                  .err_file = c.err_file});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(c.out == Stream::PIPE ? r.out : r.err, c.shown);
    EXPECT_TRUE(snapshot(board) == before);
    EXPECT_EQ(board.entries(),
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG", "hard.dat",
                                        "hard.idx"}));
  }

  // A stream that is another file takes the lines as before.
  TempBoard board;
  board.make_standard(USERS);
  board.write("LOG.TXT", "old\n");
  Result r =
      board.run({"2", ":0"}, {.out = Stream::APPEND, .out_file = "LOG.TXT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("LOG.TXT"), "old\n" + text("0 2\n"));
}

// A run that ends before it looks for the board's files (the usage screen,
// a KELPIE_USERS that is no set, a stream named like a board file) looks
// for them before it writes to a standard stream that is a regular file:
// a stream that is one of them by its identity alone (a log hard-linked to
// USERFILE.DAT) gets no byte of it either, and the run keeps its own code.
TEST(StandardStreams, ABoardFileAsAStreamGetsNoByteOfARunThatEndsEarly) {
  KELPIE_POSIX_ONLY(
      "streams opened by a POSIX parent (the test through cmd.exe covers "
      "Windows); DOS compares no stream");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string users;  // KELPIE_USERS, when set
    Stream out, err;
    std::string out_file, err_file;
    int status;
  } cases[] = {
      {"the usage screen, 2>> board.log",
       {"2"},
       "",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "board.log",
       5},
      {"-?, 2>> board.log",
       {"-?", "2", ":1"},
       "",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "board.log",
       5},
      {"a KELPIE_USERS that is no set, 2>> board.log",
       {"*", ":1"},
       "x",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "board.log",
       5},
      {"the usage screen, >> board.log 2>&1",
       {},
       "",
       Stream::APPEND,
       Stream::ON_OUT,
       "board.log",
       "",
       5},
      {"the usage screen, 2>> index.log",
       {"2"},
       "",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "index.log",
       5},
      {"the usage screen, 2<> config.log",
       {"2"},
       "",
       Stream::PIPE,
       Stream::READ_WRITE,
       "",
       "config.log",
       5},
      // Beside them, streams named like a board file, which no search
      // needs; the other stream is still looked at.
      {"the usage screen, 2>> other/USERFILE.DAT",
       {"2"},
       "",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "other/USERFILE.DAT",
       5},
      {"a KELPIE_USERS that is no set, 2>> other/userfile.idx",
       {"*", ":1"},
       "1-",
       Stream::PIPE,
       Stream::APPEND,
       "",
       "other/userfile.idx",
       5},
      {">> other/USERFILE.DAT 2>> board.log",
       {"2", "=1", "x"},
       "",
       Stream::APPEND,
       Stream::APPEND,
       "other/USERFILE.DAT",
       "board.log",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(USERS);
    for (const auto& [file, log] : {std::pair{"DATA/USERFILE.DAT", "board.log"},
                                    {"DATA/USERFILE.IDX", "index.log"},
                                    {"SYSPATHS.CFG", "config.log"}})
      ASSERT_EQ(::link(board.path(file).c_str(), board.path(log).c_str()), 0);
    board.make_dir("other");
    for (const std::string name : {"USERFILE.DAT", "userfile.idx"})
      board.write("other/" + name, "not a board file\n");
    const Snapshot before = snapshot(board);
    RunOptions options{.out = c.out,
                       .err = c.err,
                       .out_file = c.out_file,
                       .err_file = c.err_file};
    if (!c.users.empty()) options.env.push_back("KELPIE_USERS=" + c.users);
    Result r = board.run(c.args, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(snapshot(board) == before);
    EXPECT_EQ(board.read("other/USERFILE.DAT"), "not a board file\n");
    EXPECT_EQ(board.read("other/userfile.idx"), "not a board file\n");
  }

  // A stream that is another file gets the run's own text, and nothing of
  // the search, which here cannot reach the board's folder: its drive has
  // no KELPIE_DRIVE_ variable.
  TempBoard board;
  board.make_standard(USERS);
  board.write_config("SYSPATHS.CFG", "C:\\DATA");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"2"}, {"*", ":1"}}) {
    SCOPED_TRACE(args[0]);
    RunOptions options{.env = {"PATH=", "KELPIE_USERS=x"}};
    const Result shown = board.run(args, options);
    ASSERT_EQ(shown.status, 5);
    ASSERT_NE(shown.err, "");
    board.write("LOG.TXT", "old\n");
    options.err = Stream::APPEND;
    options.err_file = "LOG.TXT";
    Result r = board.run(args, options);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(board.read("LOG.TXT"), "old\n" + shown.err);
  }
}

// A standard stream that is a regular file named like a board file, in any
// case and in any folder, gets no byte, whatever file it is: no identity
// shows that another mount reaches the board's folder, and a board whose
// drive has no KELPIE_DRIVE_ variable is never found to compare with.
TEST(StandardStreams, AStreamNamedLikeABoardFileGetsNoByte) {
  KELPIE_POSIX_ONLY(
      "Wine names no handle that a POSIX process opened (the test through "
      "cmd.exe covers Windows), and DOS names no inherited handle");
  if (access("/proc/self/fd", F_OK) != 0)
    GTEST_SKIP() << "this system names no descriptor's file";
  struct Case {
    const char* what;
    Stream out, err;
    std::string out_file, err_file;
    bool drive_board;   // SYSPATHS.CFG names C:\DATA, with no KELPIE_DRIVE_C
    std::string shown;  // on the free stream, as in the test above
  } cases[] = {
      {">> other/USERFILE.DAT", Stream::APPEND, Stream::PIPE,
       "other/USERFILE.DAT", "", false, NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> other/syspaths.cfg", Stream::PIPE, Stream::APPEND, "",
       "other/syspaths.cfg", false, NO_FILES_LINE},
      {"1<> other/UserFile.Idx 2>&1", Stream::READ_WRITE, Stream::ON_OUT,
       "other/UserFile.Idx", "", false, ""},
      {"2>> DATA/USERFILE.DAT, KELPIE_DRIVE_C unset", Stream::PIPE,
       Stream::APPEND, "", "DATA/USERFILE.DAT", true, NO_FILES_LINE},
      {">> DATA/USERFILE.DAT, KELPIE_DRIVE_C unset", Stream::APPEND,
       Stream::PIPE, "DATA/USERFILE.DAT", "", true,
       NO_FILES_LINE + NO_FILES_MESSAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(USERS);
    if (c.drive_board) board.write_config("SYSPATHS.CFG", "C:\\DATA");
    board.make_dir("other");
    for (const std::string name :
         {"USERFILE.DAT", "syspaths.cfg", "UserFile.Idx"})
      board.write("other/" + name, "not a board file\n");
    const Snapshot before = snapshot(board);
    const std::string named = c.out == Stream::PIPE ? c.err_file : c.out_file;
    const std::string old = board.read(named);
    Result r = board.run({"2", "=1", "x"}, {.out = c.out,
                                            .err = c.err,
                                            .out_file = c.out_file,
                                            .err_file = c.err_file});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(c.out == Stream::PIPE ? r.out : r.err, c.shown);
    EXPECT_EQ(board.read(named), old);
    EXPECT_TRUE(snapshot(board) == before);
  }

  // Not even the usage screen reaches such a stream.
  TempBoard board;
  board.make_standard(USERS);
  board.make_dir("other");
  board.write("other/USERFILE.DAT", "not a board file\n");
  Result usage = board.run(
      {"2"}, {.err = Stream::APPEND, .err_file = "other/USERFILE.DAT"});
  EXPECT_EQ(usage.status, 5);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(board.read("other/USERFILE.DAT"), "not a board file\n");

  // A stream of another name takes the lines as before.
  board.write("other/USERFILE.TXT", "");
  Result r = board.run(
      {"2", ":0"}, {.out = Stream::APPEND, .out_file = "other/USERFILE.TXT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("other/USERFILE.TXT"), "0 2\n");
}

// On Windows, through cmd.exe's own redirections, as a batch file makes
// them. BOARD.LOG is a hard link of USERFILE.DAT, named like no board file.
TEST(StandardStreams, ABoardFileAsAStreamGetsNoByteThroughCmd) {
  KELPIE_WINDOWS_ONLY("cmd.exe");
  // kelpie.exe as Wine names it: drive Z: is the host's root.
  std::string exe = std::string("Z:") + std::getenv("KELPIE_BINARY");
  std::replace(exe.begin(), exe.end(), '/', '\\');
  struct Case {
    std::string redirection;
    int status;
    std::string out, err;
    std::string missing = "";  // a board file removed first
    std::string args = "2 =1 x";
    std::string users = "";  // KELPIE_USERS, when set
  } cases[] = {
      {">> D:\\DATA\\USERFILE.DAT", 4, "", NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> D:\\SYSPATHS.CFG", 4, NO_FILES_LINE, ""},
      {">> D:\\DATA\\USERFILE.IDX 2>&1", 4, "", ""},
      {">> D:\\LOG.TXT", 0, "", BANNER},
      // A board file that the run never opens, compared by its path.
      {">> D:\\DATA\\USERFILE.DAT", 4, "", NO_FILES_LINE + NO_FILES_MESSAGE,
       "DATA/USERFILE.IDX"},
      {"2>> D:\\DATA\\USERFILE.DAT", 4, NO_FILES_LINE, "", "DATA/USERFILE.IDX"},
      // Another file named like a board file: no byte either.
      {">> D:\\OTHER\\USERFILE.DAT", 4, "", NO_FILES_LINE + NO_FILES_MESSAGE},
      {"2>> D:\\OTHER\\syspaths.cfg", 4, NO_FILES_LINE, ""},
      // Standard error known by its identity alone.
      {"2>> D:\\BOARD.LOG", 4, NO_FILES_LINE, ""},
      {"2>> D:\\BOARD.LOG", 4, NO_FILES_LINE, "", "DATA/USERFILE.IDX"},
      // Runs that end before they look for the board's files: the usage
      // screen, a KELPIE_USERS that is no set, and beside them the name
      // rule's case.
      {"2>> D:\\BOARD.LOG", 5, "", "", "", ""},
      {"2>> D:\\BOARD.LOG", 5, "", "", "", "* :1", "x"},
      {"2>> D:\\OTHER\\USERFILE.DAT", 5, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.redirection + " " + c.missing);
    TempBoard board;
    board.make_standard(USERS);
    board.make_dir("OTHER");
    board.write("OTHER/USERFILE.DAT", "not a board file\r\n");
    board.write("OTHER/syspaths.cfg", "not a board file\r\n");
    ASSERT_EQ(::link(board.path("DATA/USERFILE.DAT").c_str(),
                     board.path("BOARD.LOG").c_str()),
              0);
    if (!c.missing.empty()) unlink(board.path(c.missing).c_str());
    const Snapshot before = snapshot(board);
    RunOptions options{.argv0 = "cmd"};
    if (!c.users.empty()) options.env.push_back("KELPIE_USERS=" + c.users);
    Result r =
        board.run({"/c", exe + " " + c.args + " " + c.redirection}, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_TRUE(snapshot(board) == before);
      EXPECT_EQ(board.read("OTHER/USERFILE.DAT"), "not a board file\r\n");
      EXPECT_EQ(board.read("OTHER/syspaths.cfg"), "not a board file\r\n");
    } else {
      EXPECT_EQ(board.read("LOG.TXT"), updated(1));
    }
  }

  // A log of another name takes the usage screen as before.
  TempBoard board;
  board.make_standard(USERS);
  Result r = board.run({"/c", exe + " 2>> D:\\LOG.TXT"}, {.argv0 = "cmd"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(board.read("LOG.TXT").rfind(text(lines::USAGE_FIRST), 0), 0u);
}

}  // namespace
}  // namespace kelpie::testing
