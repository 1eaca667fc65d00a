// KELPIE.EXE under FreeDOS in QEMU: what only a real DOS kernel and its
// shell show (freedos_runner.h). DOSBox's DOS raises no critical error,
// ignores the read-only attribute, reports a write to a full disk as done,
// has no SHARE and no ASSIGN, and its shell is not the one a board's batch
// files meet. Each test is one boot, its runs in one batch file, checked on
// the host afterwards: exit status and errorlevel, output bytes, the bytes
// of USERFILE.DAT, the files left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"
#include "dosbox_runner.h"
#include "freedos_runner.h"

namespace kelpie::testing {
namespace {

// Every result code, as the runner sees it (the exit status, standard
// output and error) and as FreeCOM sees it: the errorlevel of IF
// ERRORLEVEL after the program was started from the batch file itself.
TEST(FreeDosResults, EachCodeAndFreeComsErrorlevel) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  board.make_dir("EMPTY");
  const struct {
    std::vector<std::string> args;
    std::string cwd;
    int code;
    std::string out;
  } cases[] = {
      {{"2", ":0"}, "", 0, "0 2\n"},
      {{"2", ":99"}, "", 1, lines::SYNTAX},
      {{"NOBODY", ":1"}, "", 2, lines::NOT_FOUND},
      {{"0", ":1"}, "", 3, lines::IO},
      {{"1", ":1"}, "EMPTY", 4, lines::NO_FILES},
      {{"1"}, "", 5, ""},
  };
  FreeDos dos(board);
  std::vector<int> runs;
  for (const auto& c : cases) {
    runs.push_back(dos.run(c.args, {.cwd = c.cwd}));
    // The same run from the batch file, its output through FreeCOM's ">".
    std::string line = "A:\\KELPIE.EXE";
    for (const std::string& a : c.args) line += " " + a;
    const std::string level = "CODE" + std::to_string(c.code);
    dos.line("CD \\" + c.cwd);
    dos.line("SET PATH=");
    dos.line(line + " > A:\\" + level + ".OUT");
    dos.record_errorlevel(level);
    dos.line("SET PATH=A:\\FDOS");
    dos.line("CD \\");
  }
  BOOT(dos);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.code);
    Result r = dos.result(runs[i]);
    EXPECT_EQ(r.status, c.code);
    EXPECT_EQ(r.out, text(c.out));
    EXPECT_EQ(r.err.rfind(text(lines::MESSAGE_OF[c.code]), 0), 0u) << r.err;
    if (c.code == 5) {  // its own name, from the environment block's tail
      EXPECT_NE(r.err.find("\r\n\r\nUSAGE:  KELPIE.EXE\b\b\b\b [UID] "),
                std::string::npos)
          << r.err;
    }
    const std::string level = "CODE" + std::to_string(c.code);
    EXPECT_EQ(dos.errorlevel(level), c.code);
    EXPECT_EQ(dos.file_a(level + ".OUT"), text(c.out));
  }
}

// Drive B: has no disk in it: DOS raises a real critical error (int 24h).
// The program's own handler answers it, so a batch file never meets
// "Abort, Retry, Fail?", which would wait for a key that nobody types: a
// PATH entry there is passed over as a drive that is not ready, and a "/"
// output there cannot be created (code 4, nothing done).
TEST(FreeDosCriticalError, ADriveWithNoDisk) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  board.write_config("SYSPATHS.CFG", "C:\\DATA");
  board.make_dir("WORK");
  FreeDos dos(board);
  const int on_path = dos.run({"2", "=1", "Through PATH", ":1"},
                              {.cwd = "WORK", .env = {"PATH=B:\\;C:\\"}});
  const int output = dos.run({"2", "/B:\\OUT.TXT", "=1", "Not written", ":1"});
  BOOT(dos);

  Result r = dos.result(on_path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, updated(1) + "0 Through PATH\r\n");
  EXPECT_EQ(board.field(2, 1), text_bytes("Through PATH", 40));

  r = dos.result(output);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, text(lines::NO_FILES));
  EXPECT_EQ(r.err.rfind(text(lines::NO_FILES_MESSAGE), 0), 0u) << r.err;
  // The second run changed nothing: the first run's name stays.
  EXPECT_EQ(board.field(2, 1), text_bytes("Through PATH", 40));
  EXPECT_TRUE(board.entries("WORK").empty());
}

// With SHARE loaded, a record that another program holds locked (LOCKER.COM
// locks user 1's record with function 5Ch, then starts the program itself)
// makes a change of that record wait KELPIE_LOCK_WAIT seconds and end with
// code 3, nothing written; another user's record changes as ever, beside
// the other program's open, since the board files are opened deny-none.
// A board program that opened USERFILE.DAT deny-write makes the open fail
// (code 4).
TEST(FreeDosShare, LocksAndSharingModes) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const std::string before = board.field(1, 1);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const RunOptions wait = {.env = {"PATH=", "KELPIE_LOCK_WAIT=2"}};
  const HeldFile record_locked = {.name = "C:\\DATA\\USERFILE.DAT",
                                  .lock_length = board::USER_RECORD};
  const int locked =
      dos.run_holding(record_locked, {"1", "=1", "Not written"}, wait);
  dos.record_errorlevel("LOCKED");
  const int other =
      dos.run_holding(record_locked, {"2", "=1", "Written", ":1"}, wait);
  const int denied =
      dos.run_holding({.name = "C:\\DATA\\USERFILE.DAT", .deny_write = true},
                      {"3", "=1", "Not written"}, wait);
  BOOT(dos);

  Result r = dos.result(locked);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, text(lines::IO));
  EXPECT_EQ(r.err, text(std::string(lines::IO_MESSAGE) +
                        "USERFILE.DAT: the user's record is locked by another "
                        "program.\n"));
  EXPECT_EQ(dos.errorlevel("LOCKED"), 3);
  EXPECT_EQ(board.field(1, 1), before);

  r = dos.result(other);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, updated(1) + "0 Written\r\n");
  EXPECT_EQ(board.field(2, 1), text_bytes("Written", 40));

  r = dos.result(denied);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, text(lines::NO_FILES));
  EXPECT_NE(board.field(3, 1), text_bytes("Not written", 40));
}

// A run over every user of a board with more users than SHARE's lock table
// holds (SHARE /L:20, 40 users): each record is locked for its user's
// phrases and unlocked before the next, so the table never fills (error 36
// would end the run with code 3 at the 21st user) and every user changes.
TEST(FreeDosShare, ASetOfMoreUsersThanTheLockTableHolds) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 40;
  TempBoard board;
  board.make_standard(USERS);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM /L:20");
  const int every =
      dos.run({"*", "=18", "7"}, {.env = {"PATH=", "KELPIE_USERS=*"}});
  dos.record_errorlevel("SET");
  BOOT(dos);

  Result r = dos.result(every);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string lines;
  for (int user = 1; user <= USERS; ++user) lines += updated(18);
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(dos.errorlevel("SET"), 0);
  for (int user = 1; user <= USERS; ++user)
    EXPECT_EQ(board.field(user, 18), int16_bytes(7)) << "user " << user;
}

// Ctrl-C typed while the program waits for a locked record (BREAK=ON, so
// DOS looks for it at every call): the program's own handler takes note,
// and the wait ends the run at once with errorlevel 3, the "." file
// removed and the board untouched. The key is typed through QEMU's monitor
// once LOCKER.COM has said that it holds the lock and is starting the
// program, which then waits for seconds; the program is started by
// LOCKER.COM, not by the batch file, so that FreeCOM asks no "Terminate
// batch job" question.
TEST(FreeDosCtrlC, EndsAWaitingRunWithCodeThree) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  board.write_config("SYSPATHS.CFG", "C:\\DATA");
  board.make_dir("WORK");
  const std::string before = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  dos.config("BREAK=ON");
  dos.line("A:\\FDOS\\SHARE.COM");
  const int run = dos.run_holding(
      {.name = "C:\\DATA\\USERFILE.DAT", .lock_length = board::USER_RECORD},
      {"1", ".", "=1", "Not written", ":1"},
      {.cwd = "WORK", .env = {"PATH=C:\\", "KELPIE_LOCK_WAIT=20"}});
  dos.record_errorlevel("BREAK");
  BOOT(dos, {.deadline_seconds = 60, .ctrl_c_when_held = true});

  Result r = dos.result(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(dos.errorlevel("BREAK"), 3);
  EXPECT_EQ(r.out, "");
  // Ended by the key, not by the end of the wait.
  EXPECT_EQ(r.err.find("locked by another program"), std::string::npos)
      << r.err;
  EXPECT_TRUE(board.entries("WORK").empty());
  EXPECT_TRUE(data_is(board, before, "the board before"));
}

// Ctrl-C in the middle of a run of one user with several changes, its
// lines sent to a file as an event's "> NIGHTLY.LOG" sends them: CTRLC.COM
// presses the key once the second change's write has returned (BREAK=ON,
// so DOS finds it at its next call). The program's handler only counts
// it: the command in progress runs to its end, and the run ends before
// the next one with errorlevel 3, no failure line and no message, and a
// line in the file for every change made, none of them lost in the
// output's buffer.
TEST(FreeDosCtrlC, ARunStoppedBetweenChangesKeepsALineForEach) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const struct {
    int field;
    const char* value;
  } changes[] = {{1, "First"}, {2, "Second"}, {3, "Third"}, {4, "Fourth"}};
  std::vector<std::string> args{"2", ":0"};
  for (const auto& change : changes) {
    args.push_back("=" + std::to_string(change.field));
    args.push_back(change.value);
  }
  args.push_back(":1");
  auto stored = [](const auto& change) {
    return text_bytes(change.value, board::field(change.field).width);
  };
  FreeDos dos(board);
  dos.config("BREAK=ON");
  const int run = dos.run_pressing_ctrl_c(2, args, {.env = {"PATH="}});
  dos.record_errorlevel("BREAK");
  BootResult booted = dos.boot();
  ASSERT_TRUE(booted.finished)
      << booted.why << "\ndebug console: " << booted.debug;
  ASSERT_NE(booted.debug.find("PRESSED\n"), std::string::npos) << booted.debug;

  // The changes made are the first ones, up to where the run stopped.
  std::size_t made = 0;
  while (made < std::size(changes) &&
         board.field(2, changes[made].field) == stored(changes[made]))
    ++made;
  for (std::size_t i = made; i < std::size(changes); ++i)
    EXPECT_NE(board.field(2, changes[i].field), stored(changes[i]))
        << "field " << changes[i].field;
  EXPECT_GE(made, 2u) << "the key was pressed after the second change";
  EXPECT_LT(made, std::size(changes)) << "the run did not stop";
  std::string lines = "0 2\r\n";
  for (std::size_t i = 0; i < made; ++i) lines += updated(changes[i].field);
  Result r = dos.result(run);
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(dos.errorlevel("BREAK"), 3);
  EXPECT_EQ(r.err, "");
}

// The arguments of a batch line whose command tail is `size` bytes:
// user 2, shows of field 0, then a set of field 1 to `value` (which takes
// up the rest).
std::vector<std::string> tail_of(std::size_t size, char value) {
  std::vector<std::string> args{"2", ":0", "=1"};
  const std::size_t used = dos_command_line(args).size() + 1;
  args.push_back(std::string(size - used, value));
  return args;
}

std::string batch_line(const std::vector<std::string>& args) {
  std::string line = "A:\\KELPIE.EXE";
  for (const std::string& a : args) line += " " + a;
  return line;
}

// FreeCOM (0.82) sets no CMDLINE: a batch line whose command tail would
// be 126 bytes or more is not run at all ("Line too long"), so the program
// never starts and the errorlevel is the one before; the longest tail it
// passes, 125 bytes, reaches the program whole.
TEST(FreeDosCommandLine, FreeComPassesNoTailOf126Bytes) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const std::vector<std::string> longest = tail_of(125, 'a');
  const std::vector<std::string> full = tail_of(126, 'b');
  ASSERT_EQ(dos_command_line(longest).size(), 125u);
  ASSERT_EQ(dos_command_line(full).size(), 126u);
  FreeDos dos(board);
  dos.line("SET PATH=");
  dos.line(batch_line(longest) + ">A:\\LONGEST.OUT");
  dos.record_errorlevel("LONGEST");
  dos.line("A:\\KELPIE.EXE NOBODY :1 > NUL");
  dos.line(batch_line(full) + ">A:\\FULL.OUT");
  dos.record_errorlevel("FULL");
  BOOT(dos);

  EXPECT_EQ(dos.file_a("LONGEST.OUT"), "0 2\r\n" + updated(1));
  EXPECT_EQ(dos.errorlevel("LONGEST"), 0);
  EXPECT_EQ(board.field(2, 1), text_bytes(longest.back(), 40));
  // Not started: no output, and the errorlevel of the run before (code 2).
  EXPECT_EQ(dos.file_a("FULL.OUT"), "");
  EXPECT_EQ(dos.errorlevel("FULL"), 2);
}

// A full tail (126 bytes) that no CMDLINE carries on may have been cut by
// the program that started this one: under a real DOS kernel, from a
// program that passes one (RUNONE.COM here), the run does nothing, says
// why on standard error, and ends with code 5.
TEST(FreeDosCommandLine, AFullTailWithoutCmdlineDoesNothing) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const std::string before = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  const int run = dos.run(tail_of(126, 'c'));
  BOOT(dos);

  Result r = dos.result(run);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "The command line is longer than DOS passes (126 bytes); nothing "
            "was done.\r\n");
  EXPECT_TRUE(data_is(board, before, "the board before"));
}

// A door's batch file passes what its caller typed as KELPIE "%TARGET%":
// under FreeCOM, a quoted * and "%TARGET%" holding * or "*" (which becomes
// ""*"") are names, which no user has here (code 2), and KELPIE_USERS is
// not even read for them; only a bare * is the set.
TEST(FreeDosCommandLine, OnlyABareAsteriskIsTheSet) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const std::string before = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  const std::vector<std::pair<std::string, std::string>> named = {
      {"", "\"*\""},
      {"", "\"\"*\"\""},
      {"SET TARGET=*", "\"%TARGET%\""},
      {"SET TARGET=\"*\"", "\"%TARGET%\""},
      {"SET KELPIE_USERS=all", "\"*\""},
  };
  dos.line("SET KELPIE_USERS=*");
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!named[i].first.empty()) dos.line(named[i].first);
    const std::string q = "Q" + std::to_string(i + 1);
    dos.line("A:\\KELPIE.EXE " + named[i].second + " :0 +15 10 > A:\\" + q +
             ".OUT");
    dos.record_errorlevel(q);
  }
  dos.line("SET KELPIE_USERS=*");
  dos.line("A:\\KELPIE.EXE * :0 > A:\\SET.OUT");
  dos.record_errorlevel("SET");
  dos.line("SET KELPIE_USERS=");
  BOOT(dos);

  for (std::size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(named[i].first + " " + named[i].second);
    const std::string q = "Q" + std::to_string(i + 1);
    EXPECT_EQ(dos.file_a(q + ".OUT"), text(lines::NOT_FOUND));
    EXPECT_EQ(dos.errorlevel(q), 2);
  }
  EXPECT_EQ(dos.file_a("SET.OUT"), text("0 1\n0 2\n0 3\n"));
  EXPECT_EQ(dos.errorlevel("SET"), 0);
  EXPECT_TRUE(data_is(board, before, "the board before"));
}

// DOS's own /? first shows the usage screen (code 5); an output whose last
// name holds a wildcard is refused (code 4), and no file is made.
TEST(FreeDosCommandLine, AQuestionMarkAsksForUsageAndNamesNoOutput) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  const std::vector<std::string> entries = board.entries();
  FreeDos dos(board);
  dos.line("A:\\KELPIE.EXE /? :1 > A:\\USAGE.OUT");
  dos.record_errorlevel("USAGE");
  dos.line("A:\\KELPIE.EXE 1 /? :0 > A:\\ASKED.OUT");
  dos.record_errorlevel("ASKED");
  dos.line("A:\\KELPIE.EXE 1 /A*B.TXT :0 > A:\\STAR.OUT");
  dos.record_errorlevel("STAR");
  BOOT(dos);

  EXPECT_EQ(dos.file_a("USAGE.OUT"), "");
  EXPECT_EQ(dos.errorlevel("USAGE"), 5);
  for (const std::string name : {"ASKED", "STAR"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos.file_a(name + ".OUT"), text(lines::NO_FILES));
    EXPECT_EQ(dos.errorlevel(name), 4);
  }
  EXPECT_EQ(board.entries(), entries);
}

// An output through drive B:, which ASSIGN sends to C:, is refused when it
// names a board file (code 4, nothing created, emptied or written): the
// board's own USERFILE.DAT, whose canonical name (TRUENAME) is the board
// file's; a file named like a board file in another folder; a longer name
// that DOS cuts to USERFILE.DAT.
TEST(FreeDosAssign, AnOutputNamedLikeABoardFileThroughAnotherDrive) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  board.make_dir("OTHER");
  const std::string before = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  dos.line("A:\\FDOS\\ASSIGN.COM B=C");
  const std::vector<std::string> outputs = {
      "B:\\DATA\\USERFILE.DAT", "B:\\DATA\\userfile.dat",
      "B:\\OTHER\\USERFILE.DAT", "B:\\OTHER\\USERFILEX.DAT",
      "B:\\OTHER\\SYSPATHS.CFG"};
  std::vector<int> runs;
  for (const std::string& output : outputs)
    runs.push_back(dos.run({"1", "/" + output, ":1"}));
  BOOT(dos);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i]);
    Result r = dos.result(runs[i]);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, text(lines::NO_FILES));
    EXPECT_EQ(r.err.rfind(text(lines::NO_FILES_MESSAGE), 0), 0u) << r.err;
  }
  EXPECT_TRUE(data_is(board, before, "the board before"));
  EXPECT_TRUE(board.entries("OTHER").empty());
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// USERFILE.DAT with the read-only attribute (ATTRIB +R), which DOS honours:
// a run that only shows opens it for reading and works; a run with a
// change phrase fails at the open (code 4, the file whole), and says why.
TEST(FreeDosReadOnly, AShowWorksAndAChangeFailsAtTheOpen) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  board.set_field(2, 1, "Reader");
  const std::string before = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  dos.line("A:\\FDOS\\ATTRIB.COM +R C:\\DATA\\USERFILE.DAT");
  const int change = dos.run({"1", ":0", "=1", "Not written"});
  const int show = dos.run({"2", ":0", ":1"});
  BOOT(dos);

  Result r = dos.result(change);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, text(lines::NO_FILES));
  EXPECT_EQ(r.err,
            text(std::string(lines::NO_FILES_MESSAGE) + lines::READ_ONLY));
  EXPECT_TRUE(data_is(board, before, "the board before"));

  r = dos.result(show);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 2\r\n0 Reader\r\n");
}

// A "/" output on a full disk (drive D:, a small FAT partition filled up):
// DOS writes fewer bytes than asked, a short write. The change is made and
// stays, but the run, which lost its result lines, ends with exit status 3
// and says so on standard error, with no other message; with KELPIE_QUIET
// set, that line alone.
TEST(FreeDosFullDisk, AShortWriteEndsWithCodeThree) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  FreeDos dos(board);
  const int run = dos.run({"2", "/D:\\OUT.TXT", "=1", "Kept", ":1"});
  const int quiet = dos.run({"2", "/D:\\OUT.TXT", "=3", "Quiet", ":3"},
                            {.env = {"PATH=", "KELPIE_QUIET=1"}});
  BOOT(dos, {.full_disk = true});

  Result r = dos.result(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, text(std::string(lines::BANNER) + lines::LOST));
  EXPECT_EQ(board.field(2, 1), text_bytes("Kept", 40));
  r = dos.result(quiet);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, text(lines::LOST));
  EXPECT_EQ(board.field(2, 3), text_bytes("Quiet", 40));
}

// The runner itself: a boot that does not reach its batch file's end by
// its deadline is stopped, and DOS's screen is kept as the evidence. DIR
// of the drive with no disk, which has no handler of its own, stops at
// DOS's own question, which nobody answers: the critical error that the
// cases above meet is a real one.
TEST(FreeDosRunner, ABootThatHangsLeavesItsScreen) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  FreeDos dos(board);
  dos.line("DIR B:");
  BootResult booted = dos.boot({.deadline_seconds = 8});
  EXPECT_FALSE(booted.finished);
  ASSERT_FALSE(booted.evidence.empty()) << booted.why;
  EXPECT_NE(booted.why.find(booted.evidence), std::string::npos);
  std::ifstream shot(booted.evidence, std::ios::binary);
  std::string magic(2, '\0');
  shot.read(magic.data(), 2);
  EXPECT_EQ(magic, "P6");  // a PPM image
  std::filesystem::remove(booted.evidence);
}

// The runner's power cut: a boot is cut off (QEMU killed) a set time after
// MARKS.COM says that the program starts, here while DOS waits at the
// question that DIR B: asks, after the program ended; the debug console
// holds the program's errorlevel, and the next boot of the same machine
// starts from the disk that the cut left, where the program's change,
// written and closed before the cut, is found.
TEST(FreeDosRunner, ABootCutOffAndTheNextOnItsDisk) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(3);
  FreeDos dos(board);
  dos.line("A:\\MARKS.COM A:\\KELPIE.EXE 2 =1 Before_the_cut > NUL");
  dos.line("DIR B:");
  BootResult cut = dos.boot({.cut_after_start_ms = 3000});
  ASSERT_TRUE(cut.cut) << cut.why << "\ndebug console: " << cut.debug;
  EXPECT_FALSE(cut.finished);
  EXPECT_EQ(cut.debug, "START\nERRORLEVEL 0\n");
  EXPECT_GE(cut.end_seen_ms, cut.start_seen_ms);

  dos.next_boot();
  const int show = dos.run({"2", ":1"});
  BOOT(dos, {.same_disk = true});
  EXPECT_EQ(dos.result(show).out, text("0 Before_the_cut\n"));
}

}  // namespace
}  // namespace kelpie::testing
