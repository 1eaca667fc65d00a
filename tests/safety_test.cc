// What a caller can do by mistake, and what the folders around the board
// can hold, must never cost a byte of the board's files or hang a run:
// closed standard streams, an output option that names a board file, board
// files that are not regular files, broken pipes and the file-size limit,
// drive paths that climb out of their drive, folders that cannot be listed,
// and runs that change one record at the same time.
//
// Every case checks SYSPATHS.CFG, USERFILE.IDX and USERFILE.DAT whole
// afterwards, and that no temporary output file is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "child_process.h"

namespace kelpie::testing {
namespace {

constexpr int USERS = 5;
// The board's own numbers, not the program's constants.
constexpr int RECORD = 1048;

// The three board files of a standard board, for checking them whole.
struct Snapshot {
  std::string config, index, data;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TempBoard& board) {
  return {board.read("SYSPATHS.CFG"), board.read("DATA/USERFILE.IDX"),
          board.read("DATA/USERFILE.DAT")};
}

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

TEST(OutputOption, ABoardFileByAnyNameIsRefusedAndKeepsEveryByte) {
  TempBoard board;
  board.make_standard(USERS);
  board.make_dir("sub");
  const Snapshot before = snapshot(board);
  const std::vector<std::string> names = {"SYSPATHS.CFG", "DATA/USERFILE.IDX",
                                          "DATA/USERFILE.DAT"};
  for (const std::string& name : names) {
    std::string base = name.substr(name.rfind('/') + 1);
    std::string link = "link-" + base, hard = "hard-" + base;
    ASSERT_EQ(symlink(board.path(name).c_str(), board.path(link).c_str()), 0);
    ASSERT_EQ(::link(board.path(name).c_str(), board.path(hard).c_str()), 0);
    for (const std::string& path :
         {name, board.program_path(name), "sub/../" + name, "./" + name, link,
          hard}) {
      // A link is a second name of the host's, which DOS cannot tell from a
      // file of its own.
      if (dos() && (path == link || path == hard)) continue;
      SCOPED_TRACE(path);
      Result r = board.run({"2", "/" + path, "=1", "x"});
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      EXPECT_TRUE(snapshot(board) == before);
    }
  }
  // Any other file is still emptied and written, and a device may be the
  // output.
  board.write("OTHER.TXT", "old contents, longer than the line\n");
  Result r = board.run({"2", "/OTHER.TXT", ":0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("OTHER.TXT"), text("0 2\n"));
  r = board.run({"2", windows() || dos() ? "/NUL" : "//dev/null", ":0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, BANNER);
}

// An output whose last name is a board file's, in any case and in any
// folder, is refused before anything is created or emptied: two drive
// letters or two mounts can reach one folder, which no identity shows. The
// last name is the one that the system opens: DOS cuts it to 8.3, Windows
// drops trailing dots and blanks and opens "FILE::$DATA" as the file
// itself; on POSIX those are names of other files.
TEST(OutputOption, AnOutputNamedLikeABoardFileIsRefusedInAnyFolder) {
  TempBoard board;
  board.make_standard(USERS);
  board.make_dir("other");
  board.write("other/userfile.idx", "not the board's index\n");
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {
      {"other/userfile.idx", true},
      {"other/SysPaths.Cfg", true},
      {"USERFILE.DAT", true},  // none there: it is not created
      {"DATA/../other/USERFILE.DAT", true},
      {"other/USERFILEX.DAT", dos()},
      {"other/USERFILE.DATA", dos()},
      {"other/USERFILE.DAT.", dos_rules()},
      {"other/USERFILE.DAT ", dos_rules()},
      {"other/USERFILE.DAT::$DATA", windows()},
      {"other/USERFILE.TXT", false},
  };
  for (const Case& c : cases) {
    // DOS refuses a ":" in a name as a bad name: code 4 all the same.
    if (dos() && c.name.find(':') != std::string::npos) continue;
    SCOPED_TRACE("'" + c.name + "'");
    const Snapshot before = snapshot(board);
    const std::vector<std::string> root = board.entries(),
                                   other = board.entries("other");
    Result r = board.run({"2", "/" + c.name, ":0"});
    if (c.refused) {
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      EXPECT_EQ(board.entries(), root);
      EXPECT_EQ(board.entries("other"), other);
      EXPECT_EQ(board.read("other/userfile.idx"), "not the board's index\n");
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(board.read(c.name), text("0 2\n"));
    }
    EXPECT_TRUE(snapshot(board) == before);
  }
}

// A board kept in lower case: an output named in another case is the board
// file it matches, as the board's own names are matched, and is refused; no
// second file differing only in case is made beside it.
TEST(OutputOption, ABoardFileInAnotherCaseIsRefused) {
  TempBoard board;
  board.write_config("syspaths.cfg", "data");
  board.write_users("data", {"One", "Two"});
  for (const std::string name : {"USERFILE.IDX", "USERFILE.DAT"}) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    ASSERT_EQ(rename(board.path("data/" + name).c_str(),
                     board.path("data/" + lower).c_str()),
              0);
  }
  const std::string config = board.read("syspaths.cfg"),
                    index = board.read("data/userfile.idx"),
                    data = board.read("data/userfile.dat");
  for (const std::string& path : std::vector<std::string>{
           "data/USERFILE.DAT", "DATA/userfile.dat", "Data/UserFile.Idx",
           "SYSPATHS.CFG", "./DATA/../data/USERFILE.IDX",
           board.program_path("DATA/USERFILE.DAT")}) {
    SCOPED_TRACE(path);
    Result r = board.run({"2", "/" + path, "=1", "x"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
    EXPECT_EQ(board.entries(),
              (std::vector<std::string>{"data", "syspaths.cfg"}));
    EXPECT_EQ(board.entries("data"),
              (std::vector<std::string>{"userfile.dat", "userfile.idx"}));
    EXPECT_EQ(board.read("syspaths.cfg"), config);
    EXPECT_EQ(board.read("data/userfile.idx"), index);
    EXPECT_EQ(board.read("data/userfile.dat"), data);
  }
  // Later runs still use the board's own files.
  EXPECT_EQ(board.run({"two", ":0"}).out, text("0 2\n"));

  // Any other output is created exactly as written, beside a file that
  // differs from it only in case.
  board.write("out.txt", "not a board file");
  Result r = board.run({"1", "/OUT.TXT", ":0"});
  EXPECT_EQ(r.status, 0);
  if (!windows() && !dos()) {  // where names differ in case, two files
    EXPECT_EQ(board.read("out.txt"), "not a board file");
    EXPECT_EQ(board.read("OUT.TXT"), "0 1\n");
  }
  r = board.run({"1", "/data/New.Txt", ":0"});
  EXPECT_EQ(r.status, 0);
  // DOS keeps its names in capitals.
  EXPECT_EQ(board.read(dos() ? "data/NEW.TXT" : "data/New.Txt"), text("0 1\n"));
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
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG", "hard.idx"}));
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

// Makes `rel` a FIFO, a socket or a device in place of a regular file.
void replace_with(const TempBoard& board, const std::string& rel,
                  const std::string& kind) {
  std::string path = board.path(rel);
  unlink(path.c_str());
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  } else if (kind == "socket") {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  } else {
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
  }
}

TEST(BoardFiles, OnlyRegularFilesAreUsedAndNothingWaits) {
  KELPIE_NOT_ON_DOS("FIFOs, sockets and devices of the host");
  KELPIE_NOT_UNDER_WINE(
      "FIFOs, sockets and devices of the host, which "
      "Wine shows as files of its own kind");
  for (const std::string rel :
       {"SYSPATHS.CFG", "DATA/USERFILE.IDX", "DATA/USERFILE.DAT"}) {
    for (const std::string kind : {"fifo", "socket", "device"}) {
      SCOPED_TRACE(rel + " as a " + kind);
      TempBoard board;
      board.make_standard(USERS);
      // A good board on PATH, which a special SYSPATHS.CFG must not give way
      // to: it stops the search as any entry of that name does.
      board.write_config("bin/SYSPATHS.CFG", board.path("DATA"));
      std::string data = board.read("DATA/USERFILE.DAT");
      replace_with(board, rel, kind);
      Result r = board.run(
          {"2", "=1", "x", ":1"},
          {.env = {"PATH=" + board.path("bin")}, .deadline_seconds = 10});
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      if (rel != "DATA/USERFILE.DAT") {
        EXPECT_EQ(board.read("DATA/USERFILE.DAT"), data);
      }
    }
  }
}

TEST(FileSizeLimit, AFieldPastTheLimitIsNotWrittenAtAll) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE)");
  // Field 48 of user 2 (160 bytes at 502) straddles a limit of 1600 bytes;
  // field 1 of user 1 lies below it.
  const long long limit = RECORD + 502 + 50;
  const std::string text(170, 'L');
  for (const std::string option : {"", ".", "/OUT.TXT"}) {
    SCOPED_TRACE(option);
    TempBoard board;
    board.make_standard(USERS);
    const Snapshot before = snapshot(board);
    std::vector<std::string> args{"2"};
    if (!option.empty()) args.push_back(option);
    args.insert(args.end(), {"=48", text});
    Result r = board.run(args, {.file_size_limit = limit});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(option.empty() ? r.out : board.read("OUT.TXT"),
              option == "." ? "" : IO_LINE);
    EXPECT_EQ(r.err, IO_MESSAGE);
    EXPECT_TRUE(snapshot(board) == before);
    EXPECT_FALSE(has_temp_file(board));

    r = board.run({"1", "=1", "Below"}, {.file_size_limit = limit});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(board.field(1, 1), text_bytes("Below", 40));
  }
}

TEST(FileSizeLimit, AFieldEndingExactlyAtTheLimitIsWritten) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE)");
  // Field 48 of user 2 ends at byte 2 * 1048 - 386.
  const long long end = RECORD + 502 + 160;
  const std::string text(160, 'E');
  for (long long limit : {end, end - 1}) {
    SCOPED_TRACE(limit);
    TempBoard board;
    board.make_standard(USERS);
    const Snapshot before = snapshot(board);
    Result r = board.run({"2", "=48", text}, {.file_size_limit = limit});
    if (limit == end) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, updated(48));
      EXPECT_EQ(board.field(2, 48), text);
    } else {
      EXPECT_EQ(r.status, 3);
      EXPECT_TRUE(snapshot(board) == before);
    }
  }
}

// An output file that reaches the limit loses its text, as a full disk
// does, and the run says so: one that would end with 0 ends with 3, one
// that fails keeps its code. The signal the system would raise must not end
// the run. The "." option's lines are thrown away anyway.
TEST(FileSizeLimit, AnOutputFileThatReachesItLosesLinesAndSaysSo) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE) and SIGXFSZ");
  struct Case {
    std::vector<std::string> args;
    long long limit;
    int status;
    bool lost;
    std::string kept;  // what OUT.TXT holds afterwards
    int code;          // whose message comes first on standard error
  } cases[] = {
      {{"2", "/OUT.TXT", ":0", ":0", ":0"}, 6, 3, true, "0 2\n0 ", 0},
      // The limit refuses the change too; its failure line is lost.
      {{"2", "/OUT.TXT", ":0", "=1", "Two", ":0"}, 4, 3, true, "0 2\n", 3},
      {{"nobody", "/OUT.TXT", ":0"}, 0, 2, true, "", 2},
      {{"2", "/OUT.TXT", ":0", ":99"}, 0, 1, true, "", 1},
      {{"2", ".", ":0", ":1", ":2"}, 3, 0, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + std::to_string(c.limit));
    TempBoard board;
    board.make_standard(USERS);
    Result r = board.run(c.args, {.file_size_limit = c.limit});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(lines::MESSAGE_OF[c.code]) +
                         (c.lost ? lines::LOST : ""));
    EXPECT_EQ(board.read("OUT.TXT"), c.kept);
    EXPECT_FALSE(has_temp_file(board));
  }
}

TEST(DrivePaths, StayOnTheirDriveAndAnEmptyVariableIsNotSet) {
  KELPIE_POSIX_ONLY(
      "the KELPIE_DRIVE_ variables; Windows resolves \"..\" "
      "at a drive's root itself");
  TempBoard board;
  // A board outside the drive's folder, which ".." must not reach, and one
  // at the drive's root.
  board.write_users("DATA", {"Outside"});
  board.write_users("c/DATA", {"Inside"});
  std::string drive = "KELPIE_DRIVE_C=" + board.path("c");
  for (const std::string dir :
       {"C:\\..\\DATA", "C:\\..\\..\\..\\DATA", "C:..\\DATA", "C:\\X\\..\\DATA",
        "C:\\.\\DATA\\.", "c:/../data"}) {
    SCOPED_TRACE(dir);
    board.write_config("SYSPATHS.CFG", dir);
    Result r = board.run({"inside", ":0"}, {.env = {"PATH=", drive}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 1\n");
  }
  board.write_config("SYSPATHS.CFG", "C:\\DATA");
  Result r = board.run({"1", ":0"}, {.env = {"PATH=", "KELPIE_DRIVE_C="}});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err,
            std::string(NO_FILES_MESSAGE) + "KELPIE_DRIVE_C is not set.\n");
}

TEST(Config, AnEntryInAFolderThatCannotBeListedStopsTheSearch) {
  KELPIE_NOT_ON_DOS("no other users than the one, and no folder modes");
  KELPIE_NOT_UNDER_WINE(
      "folder modes of the host, which Wine reads its "
      "own way (the Windows build gives code 4 here)");
  TempBoard board;
  board.write_users("DATA", {"Data"});
  ASSERT_EQ(chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666), 0);
  board.write_config("good/SYSPATHS.CFG", board.path("DATA"));
  board.write_config("hidden/SYSPATHS.CFG", board.path("DATA"));
  board.make_dir("elsewhere");
  // "hidden" can be searched but not listed; its SYSPATHS.CFG cannot be read.
  ASSERT_EQ(chmod(board.path("hidden/SYSPATHS.CFG").c_str(), 0), 0);
  ASSERT_EQ(chmod(board.path("hidden").c_str(), 0311), 0);
  std::string path = "PATH=" + board.path("hidden") + ":" + board.path("good");
  Result r = board.run({"data", ":0"},
                       {.cwd = "elsewhere", .env = {path}, .as_nobody = true});
  chmod(board.path("hidden").c_str(), 0777);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  // Without that entry, the board on PATH is found.
  unlink(board.path("hidden/SYSPATHS.CFG").c_str());
  r = board.run({"data", ":0"},
                {.cwd = "elsewhere", .env = {path}, .as_nobody = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 1\n");
}

// A folder on PATH where SYSPATHS.CFG cannot be looked up (one this user
// may not search) stops the search with code 4 and a line naming it as PATH
// gives it: the run never falls through to a board further along. Folders
// that do not exist, or are files, hold no SYSPATHS.CFG and are passed over.
TEST(Config, APathFolderThatCannotBeSearchedStopsTheSearch) {
  KELPIE_NOT_ON_DOS("DOS has no folders that a user may not search");
  TempBoard board;
  board.write_users("DATA", {"Data"});
  ASSERT_EQ(chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666), 0);
  board.write_config("good/SYSPATHS.CFG", board.program_path("DATA"));
  board.make_dir("locked");
  board.write_config("locked/SYSPATHS.CFG", board.program_path("DATA"));
  ASSERT_EQ(chmod(board.path("locked").c_str(), 0700), 0);  // root's alone
  board.make_dir("elsewhere");
  board.write("plain", "a file, not a folder");
  const std::string data = board.read("DATA/USERFILE.DAT");
  auto run = [&](const std::vector<std::string>& entries,
                 const std::string& cwd = "elsewhere") {
    return board.run(
        {"data", "=1", "Changed"},
        {.cwd = cwd, .env = {path_env(entries)}, .as_nobody = true});
  };
  const std::string good = board.program_path("good");
  for (const std::string& missing :
       {board.program_path("none"), board.program_path("plain")}) {
    SCOPED_TRACE(missing);
    Result r = run({missing, good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, updated(1));
  }
  board.write("DATA/USERFILE.DAT", data);

  const std::string up = windows() ? "..\\locked" : "../locked";
  for (const std::string& locked :
       {board.program_path("locked"), up, up + (windows() ? "\\" : "/")}) {
    SCOPED_TRACE(locked);
    Result r = run({board.program_path("none"), locked, good});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err,
              NO_FILES_MESSAGE +
                  text(locked + ": this folder on PATH cannot be searched.\n"));
    EXPECT_EQ(board.read("DATA/USERFILE.DAT"), data);
  }
  if (!windows()) {
    // The current directory, searched first, stops the search too.
    Result r = run({good}, "locked");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
    EXPECT_EQ(board.read("DATA/USERFILE.DAT"), data);
  }
  chmod(board.path("locked").c_str(), 0777);
}

// Takes a write lock on bytes of the file, as another program would; -1 when
// the file system has none.
int hold_lock(const std::string& path, off_t start, off_t length) {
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

TEST(RecordLock, AChangeWaitsForALockedRecordAndAShowDoesNot) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(USERS);
  const Snapshot before = snapshot(board);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD + 100, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";

  // With no wait, the change to user 3 is refused; a show, and a change of
  // another user's record, still work.
  RunOptions no_wait{.env = {"PATH=", "KELPIE_LOCK_WAIT=0"}};
  Result r = board.run({"3", "=60", "Y", ":60", "=1", "x"}, no_wait);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, std::string(IO_LINE));
  EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT: the user's record is "
                                     "locked by another program.\n"));
  EXPECT_TRUE(snapshot(board) == before);
  r = board.run({"3", ":60"}, no_wait);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("0 " + board.field(3, 60) + "\n"));
  EXPECT_EQ(board.run({"2", "=1", "Two"}, no_wait).status, 0);

  // With a wait, the change is made once the lock is given up.
  std::atomic<bool> done{false};
  auto waiting = std::async(std::launch::async, [&] {
    Result result = board.run({"3", "=1", "Waited"},
                              {.env = {"PATH=", "KELPIE_LOCK_WAIT=20"}});
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the change did not wait for the lock";
  EXPECT_EQ(board.read("DATA/USERFILE.DAT").substr(2 * RECORD, RECORD),
            before.data.substr(2 * RECORD, RECORD));
  close(fd);
  r = waiting.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, updated(1));
  EXPECT_EQ(board.field(3, 1), text_bytes("Waited", 40));
}

TEST(RecordLock, ConcurrentChangesOfOneFieldLoseNothing) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(USERS);
  constexpr int WORKERS = 8, ROUNDS = 150;
  auto int16_of = [](const std::string& b) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[0]) |
                                     static_cast<unsigned char>(b[1]) << 8);
  };
  const int counter = int16_of(board.field(2, 24));
  board.set_field(2, 23, int32_bytes(1 << 26));  // bit 26 passes through
  const std::string before = board.read("DATA/USERFILE.DAT");

  std::vector<pid_t> workers;
  for (int w = 0; w <= WORKERS; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      workers.push_back(pid);
      continue;
    }
    int bad = 0;
    // Nine workers take turns at one record's lock: they may wait as long
    // as a slow machine needs.
    const RunOptions patient{.env = {"PATH=", "KELPIE_LOCK_WAIT=120"}};
    if (w == WORKERS) {  // one flag merge after another on the same record
      for (char letter = 'A'; letter <= 'Z'; ++letter)
        bad +=
            board.run({"2", "+23", std::string(1, letter)}, patient).status !=
            0;
    } else {
      for (int i = 0; i < ROUNDS; ++i)
        bad += board.run({"2", "+24", "1"}, patient).status != 0;
    }
    _exit(bad > 100 ? 100 : bad);
  }
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "runs that failed in a worker";
  }
  std::string want = before;
  std::string sum = int16_bytes(counter + WORKERS * ROUNDS);
  want.replace(RECORD + 373, 2, sum);
  want.replace(RECORD + 369, 4, int32_bytes((1 << 27) - 1));
  EXPECT_EQ(board.field(2, 24), sum);
  EXPECT_EQ(board.field(2, 23), int32_bytes((1 << 27) - 1));
  EXPECT_TRUE(board.read("DATA/USERFILE.DAT") == want) << "other bytes changed";
}

// A stored text must not forge result lines: its line feeds and carriage
// returns are shown as blanks, wherever the lines go, and stay stored.
TEST(ShownText, LineBreaksCannotForgeResultLines) {
  TempBoard board;
  board.make_standard(USERS);
  const std::string forged =
      "Lowater\n0 :User record field 3 successfully"
      " updated!";
  Result r = board.run({"2", "=3", forged});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.field(2, 3), text_bytes(forged, 40));
  const std::string eighteen = board.field(2, 18);
  const int value =
      static_cast<std::int16_t>(static_cast<unsigned char>(eighteen[0]) |
                                static_cast<unsigned char>(eighteen[1]) << 8);
  r = board.run({"2", ":3", ":18"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("0 Lowater 0 :User record field 3 successfu\n0 " +
                        std::to_string(value) + "\n"));

  board.set_field(3, 48, "a\rb\r\nc\n\nd\te");
  for (const std::string option : {"", "/OUT.TXT"}) {
    SCOPED_TRACE(option);
    std::vector<std::string> args{"3"};
    if (!option.empty()) args.push_back(option);
    args.push_back(":48");
    r = board.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(option.empty() ? r.out : board.read("OUT.TXT"),
              text("0 a b  c  d\te\n"));
  }
  EXPECT_EQ(board.field(3, 48), text_bytes("a\rb\r\nc\n\nd\te", 160));
}

const std::string NOT_A_NUMBER =
    "KELPIE_LOCK_WAIT: not a number of seconds; waiting 10.\n";

RunOptions lock_wait(const std::string& value, int deadline = 30) {
  return {.env = {"PATH=", "KELPIE_LOCK_WAIT=" + value},
          .deadline_seconds = deadline};
}

// KELPIE_LOCK_WAIT is digits, a fraction or both. Anything else waits the
// 10 seconds of an unset variable, and a change run says so in its last
// line on standard error.
TEST(LockWait, SecondsWithAFractionAndWhatIsNotANumber) {
  TempBoard board;
  board.make_standard(USERS);
  // No lock is held: only what the run says about the value shows.
  for (const std::string value :
       {"-1", " 2", "2 ", "2s", "1e0", "+1", ".", "1.2.3", "0x10", "1,5"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"2", "+18", "1", "=1", "x"}, lock_wait(value));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, BANNER + text(NOT_A_NUMBER));
    // After any other message; a run that changes nothing does not read it.
    r = board.run({"0", "=1", "x"}, lock_wait(value));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE + text(NOT_A_NUMBER));
    r = board.run({"2", ":1"}, lock_wait(value));
    EXPECT_EQ(r.err, BANNER);
  }
  for (const std::string value : {"", "3", "0.5", ".5", "2.", "1000000",
                                  "1000000.5", "99999999999999999999999"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"2", "+18", "1"}, lock_wait(value));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, BANNER);
  }

  // A record that stays locked: a fraction of a second is waited for, and
  // the run ends well before the deadline that ten seconds would pass.
  if (dos())
    GTEST_SKIP() << "DOSBox has no record locks (function 5Ch fails there)";
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD, RECORD);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  const Snapshot before = snapshot(board);
  for (const std::string value : {"0", ".5", "0.25", "0.", "1.0009"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"3", "=1", "x"}, lock_wait(value, 6));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT: the user's record is "
                                       "locked by another program.\n"));
  }
  EXPECT_TRUE(snapshot(board) == before);

  // "5." waits 5 seconds and "1e0" the default 10, not one: both outlast a
  // lock given up after two seconds.
  auto waiting = [&](const std::string& value) {
    return std::async(std::launch::async, [&board, value] {
      return board.run({"3", "+18", "1"}, lock_wait(value));
    });
  };
  auto seconds = waiting("5."), exponent = waiting("1e0");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  close(fd);
  Result r = seconds.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, BANNER);
  r = exponent.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, BANNER + text(NOT_A_NUMBER));
}

// On Windows, through cmd.exe's own redirections, as a batch file makes
// them.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirection + " " + c.missing);
    TempBoard board;
    board.make_standard(USERS);
    board.make_dir("OTHER");
    board.write("OTHER/USERFILE.DAT", "not a board file\r\n");
    board.write("OTHER/syspaths.cfg", "not a board file\r\n");
    if (!c.missing.empty()) unlink(board.path(c.missing).c_str());
    const Snapshot before = snapshot(board);
    Result r =
        board.run({"/c", exe + " 2 =1 x " + c.redirection}, {.argv0 = "cmd"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 4) {
      EXPECT_TRUE(snapshot(board) == before);
      EXPECT_EQ(board.read("OTHER/USERFILE.DAT"), "not a board file\r\n");
      EXPECT_EQ(board.read("OTHER/syspaths.cfg"), "not a board file\r\n");
    } else {
      EXPECT_EQ(board.read("LOG.TXT"), updated(1));
    }
  }
}

// A "." run leaves no temporary file, whatever ends it: its file leaves the
// folder as soon as it is open. A signal that the caller ignored (as nohup
// does) stays ignored.
TEST(Discard, AnInterruptedRunLeavesNoTemporaryFile) {
  KELPIE_NOT_ON_DOS(
      "DOS has no signals, and DOSBox no record locks to wait on (Ctrl-C's "
      "handler is tested over the in-memory DOS)");
  TempBoard board;
  board.make_standard(USERS);
  const Snapshot before = snapshot(board);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD, RECORD);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  // Each run waits for the lock on user 3's record until the signal comes.
  const int deadline = windows() ? 5 : 1;
  std::vector<int> signals{SIGKILL};
  if (!windows()) signals.insert(signals.end(), {SIGINT, SIGTERM, SIGHUP});
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    auto run = std::async(std::launch::async, [&board, deadline, signal] {
      return board.run({"3", ".", ":1", "=1", "x"},
                       {.env = {"PATH=", "KELPIE_LOCK_WAIT=60"},
                        .deadline_seconds = deadline,
                        .deadline_signal = signal});
    });
    // On Windows the file keeps its name until its handle closes: seen
    // there, it shows that the run was waiting when the signal came.
    bool seen = false;
    while (run.wait_for(std::chrono::milliseconds(20)) !=
           std::future_status::ready)
      seen = seen || has_temp_file(board);
    Result r = run.get();
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 128 + signal);
    if (windows()) {
      EXPECT_TRUE(seen);
      // Wine's server closes the handles of a killed process just after
      // its end.
      for (int i = 0; i < 100 && has_temp_file(board); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(board.entries(),
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
    EXPECT_TRUE(snapshot(board) == before);
  }
  if (windows()) return;
  // Under nohup: the hang-up is ignored, and the run ends as it would have.
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &saved);  // the child inherits it
  Result r =
      board.run({"3", ".", "=1", "x"}, {.env = {"PATH=", "KELPIE_LOCK_WAIT=2"},
                                        .deadline_seconds = 1,
                                        .deadline_signal = SIGHUP});
  sigaction(SIGHUP, &saved, nullptr);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
  EXPECT_TRUE(snapshot(board) == before);
  close(fd);
}

// SIGKILL at any moment of a "." run, a few hundred times: no TMP<n>.$$$ is
// ever left. Where the folder's file system makes files without a name the
// file never has one; elsewhere (an overlay file system) it is unlinked
// right after its exclusive create, and a kill between the two can leave
// it, which this test would then show. The test says which of the two it
// covered.
TEST(Discard, KillsAtRandomMomentsLeaveNoTemporaryFile) {
  KELPIE_POSIX_ONLY("SIGKILL of a native process");
  TempBoard board;
  board.make_standard(USERS);
#ifdef O_TMPFILE
  int probe = ::open(board.root().c_str(), O_TMPFILE | O_WRONLY, 0600);
#else
  int probe = -1;
#endif
  const bool unnamed = probe >= 0;
  if (probe >= 0) close(probe);
  const std::string covered =
      unnamed ? "a file with no name (O_TMPFILE)"
              : "a named file unlinked after its create (no O_TMPFILE here)";
  std::cout << "The \".\" file here: " << covered << "\n";
  RecordProperty("temporary_file", covered);

  const std::string program = program_under_test(false);
  ArgVector args(program, {"3", ".", ":1", ":15", "+18", "1", ":23", ":1"});
  ArgVector env(std::vector<std::string>{"PATH="});
  constexpr int KILLS = 300;
  int killed = 0, left = 0;
  for (int i = 0; i < KILLS; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(board.root().c_str()) == 0)
        execve(program.c_str(), args.argv(), env.argv());
      _exit(127);
    }
    // From at once to past the run's end, spread over the run's moments.
    std::this_thread::sleep_for(std::chrono::microseconds(i * 37 % 1500));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killed;
    if (has_temp_file(board)) {
      ++left;
      for (const std::string& name : board.entries())
        if (name.rfind("TMP", 0) == 0) unlink(board.path(name).c_str());
    }
  }
  std::cout << killed << " of " << KILLS
            << " runs were killed before their end\n";
  EXPECT_EQ(left, 0) << "runs that left a temporary file, with " << covered;
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
}

}  // namespace
}  // namespace kelpie::testing
