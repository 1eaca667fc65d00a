// Real faults, without the test seam: damaged and unusable boards, and
// output that cannot be written, met by the built program from outside.
// (Missing, short and folder-named SYSPATHS.CFG, a read-only USERFILE.DAT,
// partial index records and unwritable output folders are covered with the
// files, lookup and driver tests.)

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "gtest/gtest.h"

namespace kelpie::testing {
namespace {

RunOptions as_nobody() {
  RunOptions options;
  options.as_nobody = true;
  return options;
}

// A data file that ends inside a field: that field is neither shown nor
// changed, not even in part, and the file keeps its length; the fields
// before the end still work.
TEST(DamagedBoard, ADataFileEndingInsideAField) {
  TempBoard board;
  board.make_standard(3);
  // User 3's record ends one byte into field 32 (two bytes at 397).
  std::string dat = board.read("DATA/USERFILE.DAT");
  const std::size_t end = board::field_pos(3, 32) + 1;
  dat.resize(end);
  board.write("DATA/USERFILE.DAT", dat);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"3", ":32"},
        {"3", "=32", "513"},
        {"3", "+30", "1", "=32", "513"},  // field 30 is changed, then 32 fails
        {"User 3", "/OUT.TXT", "=32", "1"}}) {
    std::string before = board.read("DATA/USERFILE.DAT");
    Result r = board.run(args);
    std::string lines = args[1][0] == '/' ? board.read("OUT.TXT") : r.out;
    EXPECT_EQ(r.status, 3) << args[1];
    EXPECT_TRUE(lines.size() >= IO_LINE.size() &&
                lines.substr(lines.size() - IO_LINE.size()) == IO_LINE)
        << lines;
    EXPECT_EQ(r.err, IO_MESSAGE);
    std::string after = board.read("DATA/USERFILE.DAT");
    ASSERT_EQ(after.size(), end);
    EXPECT_EQ(after.substr(end - 1), before.substr(end - 1)) << args[1];
    if (args.size() == 5) {
      EXPECT_EQ(lines, updated(30) + IO_LINE);
      const std::size_t field_30 = board::field_pos(3, 30);
      EXPECT_EQ(after.substr(0, field_30), before.substr(0, field_30));
    } else {
      EXPECT_EQ(after, before) << args[1];
    }
  }
  EXPECT_EQ(board.run({"3", "=31", "-2", ":31"}).out,
            updated(31) + text("0 -2\n"));
}

// Board files that are folders, or that the user may not read, are not
// found; nothing is written.
TEST(DamagedBoard, UnusableIndexOrDataFiles) {
  for (const char* name : {"DATA/USERFILE.IDX", "DATA/USERFILE.DAT"}) {
    TempBoard board;
    board.make_standard(2);
    unlink(board.path(name).c_str());
    board.make_dir(name);
    Result r = board.run({"1", "=1", "x"});
    EXPECT_EQ(r.status, 4) << name;
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  }
  KELPIE_NOT_ON_DOS("no other users than the one, and no file modes");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  struct Case {
    const char* path;
    mode_t mode;
  } cases[] = {
      {"DATA/USERFILE.IDX", 0},  // unreadable index
      {"DATA", 0311},            // a data folder that cannot be listed
      {"DATA", 0},               // nor entered
  };
  for (const Case& c : cases) {
    TempBoard board;
    board.make_standard(2);
    chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666);
    chmod(board.path("DATA/USERFILE.IDX").c_str(), 0644);
    std::string before = board.read("DATA/USERFILE.DAT");
    chmod(board.path(c.path).c_str(), c.mode);
    // A name lookup needs the listing only to match case; a number not even
    // that.
    Result r = board.run({"User 1", "=1", "x"}, as_nobody());
    chmod(board.path(c.path).c_str(), 0777);
    if (c.mode == 0311 && windows()) {
      // Wine finds a name in any case by listing its folder: there, the
      // journal that a change looks for by its exact name is refused, not
      // missing, and the run cannot tell that there is none.
      EXPECT_EQ(r.status, 4) << c.path << " " << r.out;
      EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
      continue;
    }
    if (c.mode == 0311) {
      // Exact names still open without a listing.
      EXPECT_EQ(r.status, 0) << c.path << " " << r.out;
      EXPECT_EQ(r.out, updated(1));
      continue;
    }
    EXPECT_EQ(r.status, 4) << c.path;
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
    EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  }
}

// Result lines that cannot be written whole, to standard output or to the
// "/" file (a full device, a pipe whose reader closed before the run
// started), are lost, and the run says so: its changes stay made, a run
// that would end with 0 ends with 3 and standard error gets the banner and
// then the lost-lines line; a failing run keeps its code, the line after
// the code's own message and note, and the lock-wait line stays last. A
// standard output that was closed at the start (the caller threw it away)
// and standard error itself change nothing.
TEST(DamagedBoard, OutputThatCannotBeWritten) {
  KELPIE_NOT_ON_DOS("a full stream (/dev/full) of the host");
  const std::string wait_line =
      text("KELPIE_LOCK_WAIT: not a number of seconds; waiting 10.\n");
  struct Case {
    std::vector<std::string> args;
    RunOptions options;
    int status;
    std::string out, err;
    int field14;  // user 2's field 14 afterwards (-1: as it was)
    bool posix_only = false;
  } cases[] = {
      // The "/" file is a full device, named by its POSIX name.
      {{"2", "//dev/full", "=14", "77", ":14"},
       {},
       3,
       "",
       BANNER + LOST_MESSAGE,
       77,
       true},
      {{"2", "=14", "78", ":14"},
       {.out = Stream::FULL},
       3,
       "",
       BANNER + LOST_MESSAGE,
       78},
      {{"2", "=14", "79", ":14"},
       {.out = Stream::BROKEN},
       3,
       "",
       BANNER + LOST_MESSAGE,
       79,
       true},
      {{"2", "=14", "80"},
       {.env = {"PATH=", "KELPIE_LOCK_WAIT=x"}, .out = Stream::FULL},
       3,
       "",
       BANNER + LOST_MESSAGE + wait_line,
       80},
      // A failure keeps its code; its line was lost too.
      {{"9", ":14"}, {.out = Stream::FULL}, 2, "", LOST_MESSAGE, -1},
      {{"0", ":14"},
       {.out = Stream::FULL},
       3,
       "",
       IO_MESSAGE + LOST_MESSAGE,
       -1},
      {{"2", "=14", "81", ":99"},
       {.out = Stream::BROKEN},
       1,
       "",
       LOST_MESSAGE,
       81,
       true},
      // Nothing lost that counts.
      {{"2", "=14", "82", ":14"}, {.out = Stream::CLOSED}, 0, "", BANNER, 82},
      {{"0", ":14"}, {.out = Stream::CLOSED}, 3, "", IO_MESSAGE, -1},
      {{"2", "=14", "83", ":14"},
       {.err = Stream::FULL},
       0,
       updated(14) + text("0 83\n"),
       "",
       83},
      {{"2", "=14", "84", ":14"},
       {.err = Stream::BROKEN},
       0,
       updated(14) + text("0 84\n"),
       "",
       84,
       true},
  };
  for (const Case& c : cases) {
    if (c.posix_only && windows()) continue;
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    TempBoard board;
    board.make_standard(2);
    std::string before = board.field(2, 14);
    Result r = board.run(c.args, c.options);
    EXPECT_EQ(board.field(2, 14),
              c.field14 < 0 ? before : int16_bytes(c.field14));
    // Wine hands a program whose standard output was closed a handle of its
    // own, which the C runtime takes for an open file and every write to
    // which fails; a Windows parent that closes it passes no handle at all.
    if (windows() && c.options.out == Stream::CLOSED) continue;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.options.err == Stream::PIPE) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  // A code 4 with its note: the lost-lines line follows both.
  if (windows()) return;
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "Q:\\DATA");
  Result r = board.run({"1", ":1"}, {.out = Stream::FULL});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            NO_FILES_MESSAGE + "KELPIE_DRIVE_Q is not set.\n" + LOST_MESSAGE);
}

// An existing output file the user may not write is code 4 on standard
// output, and keeps its bytes; no command runs.
TEST(DamagedBoard, AReadOnlyOutputFile) {
  KELPIE_NOT_ON_DOS("no other users than the one");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  TempBoard board;
  board.make_standard(2);
  chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666);
  board.write("OUT.TXT", "kept\n");
  chmod(board.path("OUT.TXT").c_str(), 0444);
  std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"1", "/OUT.TXT", "=1", "x"}, as_nobody());
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  EXPECT_EQ(board.read("OUT.TXT"), "kept\n");
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
}

}  // namespace
}  // namespace kelpie::testing
