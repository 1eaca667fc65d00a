// The output option: an output that is a board file, or is named like one in
// any case and in any folder, is refused before anything is created or
// emptied, and every byte of the board stays.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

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
  // A link named in another case is matched as the board's own names are,
  // and so is the board file it leads to.
  if (!dos()) {
    ASSERT_EQ(symlink(board.path("DATA/USERFILE.DAT").c_str(),
                      board.path("LINK.TXT").c_str()),
              0);
    ASSERT_EQ(::link(board.path("DATA/USERFILE.IDX").c_str(),
                     board.path("HARD.TXT").c_str()),
              0);
    const std::vector<std::string> entries = board.entries();
    for (const std::string path : {"link.txt", "Link.Txt", "hard.txt"}) {
      SCOPED_TRACE(path);
      Result r = board.run({"2", "/" + path, "=1", "x"});
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      EXPECT_TRUE(snapshot(board) == before);
      EXPECT_EQ(board.entries(), entries);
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

// DOS and Windows take "?" and "*" in a name as wildcards: an output whose
// last name holds one names no one file, and is refused before anything is
// created (DOSBox made a file named "?"). The "?" of Windows' "\\?\" prefix
// is no part of the last name. On POSIX both are letters of a name.
TEST(OutputOption, AWildcardInTheLastNameIsRefusedOnDosAndWindows) {
  TempBoard board;
  board.make_standard(USERS);
  board.make_dir("other");
  struct Case {
    std::string name, file;  // as the program is given it, on the host
  } cases[] = {
      {"?", "?"},
      {"A*B.TXT", "A*B.TXT"},
      {board.program_path("other/OUT.TX?"), "other/OUT.TX?"},
      {"other/*", "other/*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "'");
    const Snapshot before = snapshot(board);
    const std::vector<std::string> root = board.entries(),
                                   other = board.entries("other");
    Result r = board.run({"2", "/" + c.name, ":0"});
    if (dos_rules()) {
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      EXPECT_EQ(board.entries(), root);
      EXPECT_EQ(board.entries("other"), other);
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(board.read(c.file), text("0 2\n"));
    }
    EXPECT_TRUE(snapshot(board) == before);
  }
  if (!windows()) return;
  const std::string prefixed = "\\\\?\\" + board.program_path("other/");
  Result r = board.run({"2", "/" + prefixed + "OUT?.TXT", ":0"});
  EXPECT_EQ(r.status, 4);
  EXPECT_FALSE(board.exists("other/OUT?.TXT"));
  r = board.run({"2", "/" + prefixed + "OUT.TXT", ":0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("other/OUT.TXT"), text("0 2\n"));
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

}  // namespace
}  // namespace kelpie::testing
