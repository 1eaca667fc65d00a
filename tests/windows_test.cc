// What only a Windows build can show, where the board's DOS rules hold as
// they are: drive letters in PATH entries and each drive's current
// directory, data directories on the current drive or relative to another
// drive's current directory, file attributes, the program's own name, and
// the DOS code page of the board's bytes. Every case here is skipped for a
// POSIX build.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// The board's root is drive D:, the current drive; E: is the folder "e" of
// the board, with its current directory at E:\SUB.
RunOptions with_path(const std::string& path, const std::string& cwd = "") {
  return {.cwd = cwd,
          .env = {"PATH=" + path, "=E:=E:\\SUB"},
          .drives = {{'E', "e"}}};
}

TEST(WindowsPath, EntriesWithADriveLetter) {
  KELPIE_WINDOWS_ONLY("drive letters in PATH");
  TempBoard board;
  board.make_dir("here");
  board.make_dir("e/SUB/CFG");
  // "E:" alone is the root of E:, not its current directory.
  board.write_config("e/SYSPATHS.CFG", "D:\\ROOT");
  make_board(board, "ROOT", "Root");
  board.write_config("e/SUB/SYSPATHS.CFG", "D:\\SUB");
  make_board(board, "SUB", "Sub");
  EXPECT_EQ(find_first(board, "root", with_path("E:", "here")).out,
            text("0 1\n"));
  // "E:CFG" starts at E:'s current directory.
  board.write_config("e/SUB/CFG/SYSPATHS.CFG", "D:\\CFG");
  make_board(board, "CFG", "Cfg");
  EXPECT_EQ(find_first(board, "cfg", with_path("E:CFG", "here")).out,
            text("0 1\n"));
  // "E:\SUB" from the root, "e:/sub/cfg" in any case and with slashes.
  EXPECT_EQ(find_first(board, "sub", with_path("E:\\SUB", "here")).out,
            text("0 1\n"));
  EXPECT_EQ(find_first(board, "cfg", with_path("e:/sub/cfg", "here")).out,
            text("0 1\n"));
}

TEST(WindowsPath, EmptyEntriesAreTheRootOfTheCurrentDrive) {
  KELPIE_WINDOWS_ONLY("an empty PATH entry is the current drive's root");
  TempBoard board;
  board.make_dir("here");
  board.write_config("SYSPATHS.CFG", "D:\\DATA");
  make_board(board, "DATA", "Data");
  for (const std::string path : {";D:\\none", "D:\\none;;D:\\x"}) {
    Result r = find_first(board, "data", with_path(path, "here"));
    EXPECT_EQ(r.out, text("0 1\n")) << path;
  }
  // A ";" at the very end adds no entry.
  Result r = find_first(board, "data", with_path("D:\\none;", "here"));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE);
}

TEST(WindowsPath, AnEntryThatIsNoValidNameIsPassedOver) {
  KELPIE_WINDOWS_ONLY("Windows names");
  TempBoard board;
  board.make_dir("here");
  board.write_config("bin/SYSPATHS.CFG", "D:\\DATA");
  make_board(board, "DATA", "Data");
  for (const std::string entry : {"\"D:\\Program Files\\X\"", "D:\\a*b",
                                  "D:\\what?", "D:\\<x>", "D:\\a|b"}) {
    Result r = find_first(board, "data", with_path(entry + ";D:\\bin", "here"));
    EXPECT_EQ(r.out, text("0 1\n")) << entry;
    EXPECT_EQ(r.status, 0) << entry;
  }
}

TEST(WindowsDataDir, OnTheCurrentDriveOrRelativeToADrivesDirectory) {
  KELPIE_WINDOWS_ONLY("drives and their current directories");
  TempBoard board;
  board.make_dir("here");
  const struct {
    std::string dir, folder;
  } cases[] = {
      {"E:DATA", "e/SUB/DATA"},          // E:'s current directory
      {"\\BBS\\DATA", "BBS/DATA"},       // the root of the current drive
      {"e:\\sub/Data\\", "e/SUB/DATA"},  // case, slashes, a trailing one
      {"..\\BBS\\DATA", "BBS/DATA"},     // from the current directory
  };
  for (const auto& c : cases) {
    board.write_config("here/SYSPATHS.CFG", c.dir);
    make_board(board, c.folder, "Data");
    Result r = find_first(board, "data", with_path("", "here"));
    EXPECT_EQ(r.out, text("0 1\n")) << c.dir;
    std::filesystem::remove_all(board.path(c.folder));
  }
}

// Wine keeps a file's DOS attributes in the extended attribute
// user.DOSATTRIB, as "0x" and the attribute bits in hex.
bool set_attributes(const TempBoard& board, const std::string& rel,
                    const char* bits) {
  return setxattr(board.path(rel).c_str(), "user.DOSATTRIB", bits,
                  std::strlen(bits), 0) == 0;
}

TEST(WindowsFiles, HiddenAndSystemBoardFilesAreUsed) {
  KELPIE_WINDOWS_ONLY("DOS file attributes");
  TempBoard board;
  board.make_standard(2);
  for (const char* rel :
       {"SYSPATHS.CFG", "DATA/USERFILE.IDX", "DATA/USERFILE.DAT"}) {
    if (!set_attributes(board, rel, "0x6"))  // hidden and system
      GTEST_SKIP() << "this file system keeps no extended attributes";
  }
  Result r = board.run({"user 2", "=14", "9", ":14"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, updated(14) + text("0 9\n"));
  EXPECT_EQ(board.field(2, 14), int16_bytes(9));
}

TEST(WindowsUsage, ShowsTheProgramsOwnFileName) {
  KELPIE_WINDOWS_ONLY("the program's file name from the system");
  TempBoard board;
  board.make_dir("TOOLS");
  std::filesystem::copy_file(std::getenv("KELPIE_BINARY"),
                             board.path("TOOLS/KELPIE.EXE"));
  Result r = board.run({"1"}, {.argv0 = "kelpie", .cwd = "TOOLS"});
  EXPECT_EQ(r.status, 5);
  std::string head =
      text("KELPIE version 1.35\n\nUSAGE:  KELPIE.EXE\b\b\b\b [UID]");
  EXPECT_EQ(r.err.substr(0, head.size()), head);
}

// The board's bytes are in the DOS code page (850 or 437 here: 0x8E is "Ä",
// 0x82 is "é"). A name typed at the console, and the names of folders, are
// taken in that code page too, as DOS took them.
TEST(WindowsCodePage, IndexNamesAndDataDirectories) {
  KELPIE_WINDOWS_ONLY("the DOS code page");
  TempBoard board;
  board.write_config("SYSPATHS.CFG", "D:\\D\x82P\x93T");
  make_board(board, "DéPôT", "\x8Eger");
  RunOptions utf8{.env = {"PATH=", "LANG=C.UTF-8"}};
  Result r = board.run({"ÄGER", ":0"}, utf8);  // as typed at the console
  EXPECT_EQ(r.out, text("0 1\n"));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace kelpie::testing
