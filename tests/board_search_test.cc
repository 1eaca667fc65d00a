// Finding the board: drive paths stay on their drive, and a folder that
// cannot be listed or searched stops the search for SYSPATHS.CFG rather
// than letting it fall through to another board.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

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

}  // namespace
}  // namespace kelpie::testing
