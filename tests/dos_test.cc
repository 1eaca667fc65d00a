// What only the DOS build shows, inside DOSBox: DOS itself resolves drives,
// each drive's current directory, rooted paths and 8.3 names; the "/"
// output may be a DOS device; the command line comes from the command tail,
// or from CMDLINE when the tail is full; result lines end in CR LF, the
// errorlevel is the result code, and the usage screen names the program's
// own file. Every case here is skipped unless the program under test is a
// DOS build. The board's root is drive D: and the run's current folder
// lies on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "child_process.h"
#include "dosbox_runner.h"

namespace kelpie::testing {
namespace {

TEST(DosPath, DriveRelativeEntriesAndDataDirectories) {
  KELPIE_DOS_ONLY("DOS's drive-relative paths");
  TempBoard board;
  // The current directory is D:\HERE; "D:BIN" and "D:DATA" start there.
  board.make_dir("HERE");
  board.write_config("HERE/BIN/SYSPATHS.CFG", "D:DATA");
  make_board(board, "HERE/DATA", "Here");
  make_board(board, "DATA", "Root");
  board.write_config("BIN/SYSPATHS.CFG", "D:\\DATA");
  Result r = find_first(board, "here", {.cwd = "HERE", .env = {"PATH=D:BIN"}});
  EXPECT_EQ(r.out, "0 1\r\n");
  EXPECT_EQ(r.status, 0);
  // A relative entry after one that names nothing, separated by ";".
  r = find_first(board, "root",
                 {.cwd = "HERE", .env = {"PATH=D:NONE;..\\BIN"}});
  EXPECT_EQ(r.out, "0 1\r\n");
}

TEST(DosPath, RootedPathsOnTheCurrentDrive) {
  KELPIE_DOS_ONLY("DOS's rooted paths");
  TempBoard board;
  board.make_dir("HERE");
  // "\BBS\DATA" is on the current drive, from its root, not from D:\HERE.
  board.write_config("HERE/SYSPATHS.CFG", "\\BBS\\DATA");
  make_board(board, "BBS/DATA", "Rooted");
  make_board(board, "HERE/BBS/DATA", "Relative");
  EXPECT_EQ(find_first(board, "rooted", {.cwd = "HERE"}).out, "0 1\r\n");
  // A rooted PATH entry.
  board.write_config("TOOLS/SYSPATHS.CFG", "\\BBS\\DATA");
  board.make_dir("ELSE");
  Result r = find_first(board, "rooted",
                        {.cwd = "ELSE", .env = {"PATH=\\NONE;\\TOOLS"}});
  EXPECT_EQ(r.out, "0 1\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST(DosPath, NamesAreDosNames) {
  KELPIE_DOS_ONLY("DOS's 8.3 names and its case");
  TempBoard board;
  // DOS cuts a longer name to 8 characters and an extension to 3, and
  // reads every name in capitals.
  const struct {
    std::string dir, folder;
  } cases[] = {
      {"BOARDDATAFILES", "BOARDDAT"},
      {"BBS.DATA\\USERS", "BBS.DAT/USERS"},
      {"bbs\\data", "BBS/DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    board.write_config("SYSPATHS.CFG", c.dir);
    make_board(board, c.folder, "Found");
    Result r = find_first(board, "found");
    EXPECT_EQ(r.out, "0 1\r\n");
    EXPECT_EQ(r.status, 0);
  }
  // The "/" output under a long name is made under its 8.3 name.
  board.make_standard(3);
  Result r = board.run({"2", "/RESULTLINES.TEXT", ":0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("RESULTLI.TEX"), "0 2\r\n");
}

TEST(DosOutput, ADeviceTakesTheResultLines) {
  KELPIE_DOS_ONLY("DOS devices as the \"/\" output");
  TempBoard board;
  board.make_standard(3);
  const std::vector<std::string> before = board.entries();
  for (const std::string device : {"/NUL", "/CON", "/nul"}) {
    SCOPED_TRACE(device);
    Result r = board.run({"2", device, "=18", "9", ":18"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");  // the console is not the run's standard output
    EXPECT_EQ(r.err, BANNER);
    EXPECT_EQ(board.field(2, 18), int16_bytes(9));
    EXPECT_EQ(board.entries(), before);  // no file of that name was made
    board.set_field(2, 18, int16_bytes(0));
  }
}

TEST(DosCommandLine, AFullTailAndCmdline) {
  KELPIE_DOS_ONLY("the DOS command tail and CMDLINE");
  TempBoard board;
  board.make_standard(3);
  const std::string cut =
      "The command line is longer than DOS passes (126 bytes); nothing was "
      "done.\r\n";

  // Exactly a full tail: "User 2" and 39 phrases ":0", 126 bytes. DOS cuts
  // a longer line to this without a word, so with no CMDLINE to carry it
  // on, the run does nothing.
  std::vector<std::string> args{"User 2"};
  std::string lines;
  for (int i = 0; i < 39; ++i) {
    args.push_back(":0");
    lines += "0 2\r\n";
  }
  ASSERT_EQ(dos_command_line(args).size(), DOS_TAIL_MAX);
  std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run(args);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cut);  // no usage screen
  EXPECT_EQ(r.status, 5);

  // A full tail with a CMDLINE that does not begin with its bytes, left by
  // another program: refused the same way.
  r = board.run(args, {.env = {"PATH=", "CMDLINE=OTHER.EXE 3 :0"}});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cut);
  EXPECT_EQ(r.status, 5);

  // CMDLINE holding exactly the tail's bytes tells that nothing was cut.
  r = board.run(
      args, {.env = {"PATH=", "CMDLINE=KELPIE.EXE" + dos_command_line(args)}});
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.status, 0);

  // A longer line: the tail holds its first 126 bytes, CMDLINE all of it
  // (the runner sets it as DOS 7 does).
  args.push_back("=1");
  args.push_back("Given in CMDLINE");
  args.push_back(":1");
  ASSERT_GT(dos_command_line(args).size(), DOS_TAIL_MAX);
  // Without CMDLINE it was cut, and nothing is done.
  r = board.run(args, {.env = {"PATH=", "CMDLINE=OTHER.EXE"}});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cut);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  r = board.run(args);
  EXPECT_EQ(r.out, lines + updated(1) + "0 Given in CMDLINE\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.field(2, 1), text_bytes("Given in CMDLINE", 40));

  // A tail that is not full: CMDLINE is not looked at.
  r = board.run({"3", ":0"}, {.env = {"PATH=", "CMDLINE=KELPIE.EXE 1 :0"}});
  EXPECT_EQ(r.out, "0 3\r\n");

  // Quoted parts, and quotes inside them, as DOS C start-up code splits.
  r = board.run({"User 2", "=1", "a \"quoted\" name", ":1"});
  EXPECT_EQ(r.out, updated(1) + "0 a \"quoted\" name\r\n");
}

TEST(DosResults, ErrorlevelIsTheResultCodeAndLinesEndInCrLf) {
  KELPIE_DOS_ONLY("the errorlevel and DOS line ends");
  TempBoard board;
  board.make_standard(3);
  TempBoard empty;
  const struct {
    const TempBoard* board;
    std::vector<std::string> args;
    int code;
    std::string out;
  } cases[] = {
      {&board, {"2", ":0"}, 0, "0 2\n"},
      {&board, {"2", ":99"}, 1, lines::SYNTAX},
      {&board, {"NOBODY", ":1"}, 2, lines::NOT_FOUND},
      {&board, {"0", ":1"}, 3, lines::IO},
      {&empty, {"1", ":1"}, 4, lines::NO_FILES},
      {&board, {"1"}, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Result r = c.board->run(c.args);
    EXPECT_EQ(r.status, c.code);
    EXPECT_EQ(r.out, text(c.out));
    EXPECT_EQ(r.err.rfind(text(lines::MESSAGE_OF[c.code]), 0), 0u) << r.err;
  }
}

TEST(DosResults, TheDiscardFileIsRemoved) {
  KELPIE_DOS_ONLY("the DOS build removes the \".\" file itself");
  TempBoard board;
  board.make_standard(3);
  board.write_config("SYSPATHS.CFG", "D:\\DATA");  // found through PATH
  board.make_dir("WORK");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"1", ".", "=1", "Kept", ":1"},
                                             {"1", ".", ":99"},
                                             {"NOBODY", ".", ":1"},
                                             {"0", ".", ":1"}}) {
    Result r = board.run(args, {.cwd = "WORK", .env = {"PATH=D:\\"}});
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(has_temp_file(board, "WORK"));
    EXPECT_TRUE(board.entries("WORK").empty());
  }
  EXPECT_EQ(board.field(1, 1), text_bytes("Kept", 40));
}

// DOSBox's shell sets the version that function 30h reports ("VER SET"),
// for every program after it in the same emulator.
class DosVersion {
 public:
  DosVersion(const TempBoard& board, const std::string& major,
             const std::string& minor)
      : board_(board) {
    set(major, minor);
  }
  ~DosVersion() { set("5", "0"); }  // DOSBox's own
  DosVersion(const DosVersion&) = delete;
  DosVersion& operator=(const DosVersion&) = delete;

 private:
  void set(const std::string& major, const std::string& minor) {
    Result r = board_.run({"/C", "VER", "SET", major, minor},
                          {.argv0 = "Z:\\COMMAND.COM"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  const TempBoard& board_;
};

TEST(DosStart, ADosBefore33IsRefusedOnStandardError) {
  KELPIE_DOS_ONLY("the DOS version that function 30h gives");
  TempBoard board;
  board.make_standard(2);
  std::string before = board.read("DATA/USERFILE.DAT");
  {
    DosVersion dos(board, "3", "20");
    Result r = board.run({"1", "=18", "7", ":0"});
    EXPECT_EQ(r.out, "");  // so "> NUL" hides nothing
    EXPECT_EQ(r.err, "KELPIE.EXE needs DOS 3.3 or later.\r\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  }
  {
    DosVersion dos(board, "3", "30");
    Result r = board.run({"1", ":0"});
    EXPECT_EQ(r.out, "0 1\r\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(DosUsage, ShowsTheProgramsOwnFileName) {
  KELPIE_DOS_ONLY("the name from the environment block's tail");
  TempBoard board;
  Result r = board.run({});
  EXPECT_EQ(r.status, 5);
  const std::string line = "USAGE:  KELPIE.EXE\b\b\b\b [UID] ";
  EXPECT_NE(r.err.find("\r\n\r\n" + line), std::string::npos) << r.err;

  // Under another name, from another folder, the usage screen shows that.
  board.make_dir("TOOLS");
  std::filesystem::copy_file(program_under_test(false),
                             board.path("TOOLS/BBSEDIT.EXE"));
  r = board.run({"-?"}, {.argv0 = "D:\\TOOLS\\BBSEDIT.EXE"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("USAGE:  BBSEDIT.EXE\b\b\b\b [UID] "), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kelpie::testing
