// Finding the board: SYSPATHS.CFG in the current directory or on PATH, the
// data directory it names, drive letters and the case of names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

TEST(Config, TheCurrentDirectoryBeatsPath) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "HERE");
  make_board(board, "HERE", "Here");
  board.write_config("bin/SYSPATHS.CFG", board.program_path("THERE"));
  make_board(board, "THERE", "There");
  std::string path =
      path_env({board.program_path("nonexistent"), board.program_path("bin")});
  EXPECT_EQ(find_first(board, "here", {.env = {path}}).out, text("0 1\n"));
  // Without one here, the PATH is searched.
  board.make_dir("other");
  Result r = find_first(board, "there", {.cwd = "other", .env = {path}});
  EXPECT_EQ(r.out, text("0 1\n"));
  EXPECT_EQ(r.status, 0);
}

TEST(Config, EmptyPathEntriesAreTheCurrentDirectory) {
  KELPIE_POSIX_ONLY("on DOS an empty entry is the root of the current drive");
  TempBoard board;
  board.make_dir("sub");
  board.write_config("sub/SYSPATHS.CFG", "DATA");
  make_board(board, "sub/DATA", "Sub");
  for (const std::string path :
       {"PATH=/nonexistent:", "PATH=:/nonexistent", "PATH=/nonexistent::/x"}) {
    EXPECT_EQ(find_first(board, "sub", {.cwd = "sub", .env = {path}}).status, 0)
        << path;
  }
}

TEST(Config, AFolderNamedSyspathsStopsTheSearch) {
  TempBoard board;
  board.make_dir("SYSPATHS.CFG");
  board.write_config("bin/SYSPATHS.CFG", board.program_path("DATA"));
  make_board(board, "DATA", "Data");
  Result r = find_first(board, "data",
                        {.env = {path_env({board.program_path("bin")})}});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE);
}

TEST(Config, MissingOrShortFiles) {
  TempBoard board;
  Result r = find_first(board, "1");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);

  board.write_config("SYSPATHS.CFG", "DATA", 100);
  make_board(board, "DATA", "Data");
  r = find_first(board, "1");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE);

  board.write_config("SYSPATHS.CFG", "DATA", 120);  // just long enough
  EXPECT_EQ(find_first(board, "1").out, text("0 1\n"));

  for (const std::string missing : {"DATA/USERFILE.IDX", "DATA/USERFILE.DAT"}) {
    TempBoard partial;
    partial.write_config("SYSPATHS.CFG", "DATA");
    make_board(partial, "DATA", "Data");
    unlink(partial.path(missing).c_str());
    r = find_first(partial, "1");
    EXPECT_EQ(r.status, 4) << missing;
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  }

  TempBoard no_dir;
  no_dir.write_config("SYSPATHS.CFG", "NOWHERE");
  EXPECT_EQ(find_first(no_dir, "1").status, 4);
}

TEST(Config, AReadOnlyDataFileCannotBeOpened) {
  KELPIE_NOT_ON_DOS("no other users than the one");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  TempBoard board;
  board.make_standard();
  chmod(board.path("DATA/USERFILE.DAT").c_str(), 0444);
  std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"1", "=1", "x"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE + text(lines::READ_ONLY));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  // Writable again, the same user can of course be changed.
  chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666);
  EXPECT_EQ(board.run({"1", "=1", "x"}, {.as_nobody = true}).status, 0);
}

TEST(DataDir, TrimmingAndSeparators) {
  struct Case {
    std::string raw;  // bytes 80 to 119 before padding with `pad`
    char pad;
    std::string folder;  // where the data must then be
  } cases[] = {
      {"BOARD\\DATA", ' ', "BOARD/DATA"},
      {std::string("BOARD\\DATA\0\0  ", 14), ' ', "BOARD/DATA"},
      {"BOARD\\DATA\xC8", '\0', "BOARD/DATA"},
      {"BOARD\\DATA\\", ' ', "BOARD/DATA"},
      // Blanks before a zero byte stay part of the directory.
      {std::string("BOARD  \0XY", 10), ' ', "BOARD  "},
      {"./BOARD//DATA/", '\0', "BOARD/DATA"},
  };
  for (const Case& c : cases) {
    // DOS cannot name a folder that ends in blanks.
    if (dos() && c.folder.back() == ' ') continue;
    TempBoard board;
    board.write_config("SYSPATHS.CFG", c.raw, 160, c.pad);
    make_board(board, c.folder, "Data");
    Result r = find_first(board, "data");
    EXPECT_EQ(r.out, text("0 1\n")) << c.raw;
  }
}

TEST(DataDir, FortyBlanksNameTheRootDirectory) {
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "", 160, ' ');
  make_board(board, "DATA", "Data");
  EXPECT_EQ(find_first(board, "1").status, 4);  // no /USERFILE.IDX here
}

// A drive as the platform under test maps it: on POSIX through
// KELPIE_DRIVE_<LETTER>, on Windows as a drive of its own.
RunOptions with_drive(const TempBoard& board, char letter,
                      const std::string& rel) {
  if (windows()) return {.drives = {{letter, rel}}};
  return {.env = {"PATH=", std::string("KELPIE_DRIVE_") + letter + "=" +
                               board.path(rel)}};
}

TEST(DataDir, DriveLetters) {
  KELPIE_NOT_ON_DOS(
      "the drives are DOS's own, with no KELPIE_DRIVE_ variables");
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "E:\\BBS\\DATA");
  make_board(board, "drive_e/BBS/DATA", "Data");
  RunOptions drive = with_drive(board, 'E', "drive_e");
  EXPECT_EQ(find_first(board, "data", drive).out, text("0 1\n"));

  // On a drive that is not the current one, a path without a backslash
  // after the colon starts at that drive's current directory: its root.
  board.write_config("SYSPATHS.CFG", "e:BBS\\DATA");
  EXPECT_EQ(find_first(board, "data", drive).out, text("0 1\n"));

  board.write_config("SYSPATHS.CFG", "Y:\\BBS\\DATA");  // mapped nowhere
  Result r = find_first(board, "data", drive);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, windows()
                       ? NO_FILES_MESSAGE
                       : NO_FILES_MESSAGE + "KELPIE_DRIVE_Y is not set.\n");
}

TEST(DataDir, NamesMatchWithoutRegardToCase) {
  KELPIE_NOT_ON_DOS(
      "host names that differ in case: DOSBox, not the program, matches them");
  TempBoard board;
  board.write_config("syspaths.cfg", "E:\\BBS\\DATA");
  make_board(board, "e/bbs/Data", "Data");
  rename(board.path("e/bbs/Data/USERFILE.IDX").c_str(),
         board.path("e/bbs/Data/userfile.idx").c_str());
  rename(board.path("e/bbs/Data/USERFILE.DAT").c_str(),
         board.path("e/bbs/Data/UserFile.Dat").c_str());
  RunOptions drive = with_drive(board, 'E', "e");
  Result r = board.run({"data", "=1", "Changed", ":1"}, drive);
  EXPECT_EQ(r.out, updated(1) + text("0 Changed\n"));
  EXPECT_EQ(board.field(1, 1, "e/bbs/Data/UserFile.Dat"),
            text_bytes("Changed", 40));
  // The output file is created under the name exactly as written.
  r = board.run({"1", "/Out.txt", ":0"}, drive);
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"Out.txt", "e", "syspaths.cfg"}));
}

}  // namespace
}  // namespace kelpie::testing
