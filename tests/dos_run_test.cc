// Whole runs of the program's core on the DOS host over the in-memory DOS
// of the tests (fake_dos.h), as KELPIE.EXE's main starts them and ending
// through the DOS build's failure path: what DOSBox cannot show of a run
// (SHARE's locks and its full table, a read-only board, a parent's closed
// handles, Ctrl-C, a full disk, a fault of the runtime).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "driver/run.h"
#include "fake_dos.h"
#include "fake_dos_board.h"
#include "host/host.h"
#include "runtime/fault.h"

namespace kelpie::host {
namespace {

using testing::add_board;
using testing::FakeDos;
using namespace testing::dos_calls;
namespace board = testing::board;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct DosRun {
  int code;
  std::string out, err;
};

// Runs the core on the DOS host, as KELPIE.EXE's main does.
DosRun run_kelpie(FakeDos& dos, const std::vector<std::string>& args) {
  testing::ArgVector argv("C:\\BBS\\KELPIE.EXE", args);
  int argc = argv.argc();
  char** args_in = argv.argv();
  start_process(&argc, &args_in);
  int code = -1;
  try {
    code = run_main(argc, args_in, system_host());
  } catch (const FakeDos::Ended& ended) {
    code = ended.code;
  }
  return DosRun{code, dos.out, dos.err};
}

const std::string CHANGED = "0 :User record field 18 successfully updated!\r\n";
const std::string IO_LINE = "3: error reading or writing OKAPI data file\r\n";
const std::string LOCKED =
    "USERFILE.DAT: the user's record is locked by another program.\r\n";

TEST(DosRun, AChangeUnderShareTakesTheLockAndWritesItsLinesInCrLf) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  DosRun run = run_kelpie(dos, {"2", "+18", "7", ":1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, CHANGED + "0 Bob\r\n");
  EXPECT_EQ(run.err.substr(0, 17), "\r\nKELPIE version ");
  // The guard (one byte at 0x7FFFFFFE) is taken and given up around the
  // phrases, the record locked once.
  const std::vector<FakeDos::Call> locks = dos.calls_of(LOCK);
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[0].al, 0);
  EXPECT_EQ(locks[0].cx_dx, 0x7FFFFFFEu);
  EXPECT_EQ(locks[1].al, 0);
  EXPECT_EQ(locks[1].cx_dx, static_cast<std::uint32_t>(board::USER_RECORD));
  EXPECT_EQ(locks[2].al, 1);
  EXPECT_EQ(locks[2].cx_dx, 0x7FFFFFFEu);
  EXPECT_EQ(
      board::field_bytes(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), 2, 18),
      std::string("\7\0", 2));
  EXPECT_EQ(dos.open_handles(), 5);  // every file closed
}

TEST(DosRun, ALockedRecordIsWaitedForThenCode3) {
  FakeDos dos;
  dos.load_share();
  dos.set_environment({"KELPIE_LOCK_WAIT=1"});
  add_board(dos);
  dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", board::field_pos(2, 1),
                    board::USER_RECORD);
  DosRun run = run_kelpie(dos, {"2", "+18", "7"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, IO_LINE);
  EXPECT_NE(run.err.find(LOCKED), std::string::npos) << run.err;
  EXPECT_GE(dos.elapsed_ms(), 1000);
  EXPECT_LT(dos.elapsed_ms(), 1500);
}

TEST(DosRun, AFullShareTableIsCode3AtOnce) {
  FakeDos dos;
  dos.load_share();
  dos.fill_share_table();
  add_board(dos);
  DosRun run = run_kelpie(dos, {"2", "+18", "7"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, IO_LINE);
  EXPECT_EQ(run.err.find(LOCKED), std::string::npos);
  EXPECT_EQ(dos.calls_of(LOCK).size(), 1u);
}

// A board of more users than SHARE's lock table holds: a run over all of
// them holds one lock at a time, so the table never fills, and every user
// is changed. Without SHARE the same run goes on unlocked.
TEST(DosRun, ASetOfMoreUsersThanShareHoldsLocksOneAtATime) {
  constexpr int USERS = 40;
  for (bool share : {true, false}) {
    SCOPED_TRACE(share ? "under SHARE" : "no SHARE");
    FakeDos dos;
    if (share) dos.load_share();
    dos.limit_share_table(3);
    dos.set_environment({"KELPIE_USERS=*", "KELPIE_LOCK_WAIT=0"});
    add_board(dos);
    std::vector<std::string> names;
    for (int k = 0; k < USERS; ++k)
      names.push_back("User " + std::string(1, static_cast<char>('A' + k)));
    std::string users(USERS * board::USER_RECORD, '\0');
    dos.add_file("C:\\BBS\\DATA\\USERFILE.IDX",
                 board::index_bytes(names, '\0', '\0'));
    dos.add_file("C:\\BBS\\DATA\\USERFILE.DAT", users);
    // The board holds a lock of its own beside the run's, as SHARE counts.
    if (share)
      dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT",
                        USERS * board::USER_RECORD, 8);
    DosRun run = run_kelpie(dos, {"*", "+18", "7"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, repeat(CHANGED, USERS));
    std::string data = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    for (int k = 0; k < USERS; ++k)
      EXPECT_EQ(board::field_bytes(data, k + 1, 18), std::string("\7\0", 2))
          << "user " << k + 1;
    // The guard besides: one lock for the whole run.
    int locks = 0, unlocks = 0, guards = 0;
    for (const FakeDos::Call& call : dos.calls_of(LOCK)) {
      if (call.cx_dx == 0x7FFFFFFE)
        ++guards;
      else
        (call.al == 0 ? locks : unlocks) += 1;
    }
    EXPECT_EQ(locks, USERS);
    EXPECT_EQ(unlocks, share ? USERS : 0);
    EXPECT_EQ(guards, share ? 2 : 1);  // taken and given up, or tried
  }
}

TEST(DosRun, AShowOfALockedRecordWaitsForItThenEndsWithCode3) {
  struct Case {
    const char* what;
    long release_after_ms;  // -1: held past the wait
    int code;
    std::string out;
    long least_ms, most_ms;  // the time the run takes
  };
  const Case cases[] = {
      {"held past the wait", -1, 3, IO_LINE, 1000, 1500},
      {"given up during the wait", 300, 0, "0 Bob\r\n", 300, 1000},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.load_share();
    dos.set_environment({"KELPIE_LOCK_WAIT=1"});
    add_board(dos);
    dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", board::field_pos(2, 1),
                      board::USER_RECORD, c.release_after_ms);
    DosRun run = run_kelpie(dos, {"2", ":1"});
    EXPECT_EQ(run.code, c.code) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err.find(LOCKED) != std::string::npos, c.code == 3)
        << c.what << ": " << run.err;
    EXPECT_GE(dos.elapsed_ms(), c.least_ms) << c.what;
    EXPECT_LT(dos.elapsed_ms(), c.most_ms) << c.what;
    EXPECT_EQ(dos.calls_of(LOCK).size(), 0u) << "a show takes no lock";
  }
}

TEST(DosRun, ABoardThatDeniesWritesGivesCode4) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  dos.hold("C:\\BBS\\DATA\\USERFILE.DAT", DENY_WRITE, 2);
  DosRun run = run_kelpie(dos, {"1", ":1"});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.out, "4: Can't find the necessary OKAPI files!\r\n");
}

// A read-only board serves a run that only shows; a run with a change
// phrase ends with code 4 before it looks up the user.
TEST(DosRun, AReadOnlyBoardIsShownButNeverChanged) {
  const std::string NO_FILES = "4: Can't find the necessary OKAPI files!\r\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const Case cases[] = {
      {{"2", ":1", ":0"}, 0, "0 Bob\r\n0 2\r\n"},
      {{"Bob", "/NUL", ":1"}, 0, ""},
      {{"2", ":1", "+18", "1"}, 4, NO_FILES},
      {{"2", "=0"}, 4, NO_FILES},
  };
  for (bool attribute : {true, false}) {
    for (const Case& c : cases) {
      FakeDos dos;
      add_board(dos);
      const std::string data = "C:\\BBS\\DATA\\USERFILE.DAT";
      if (attribute)
        dos.set_read_only(data);
      else
        dos.write_protect('C');
      const std::string before = dos.contents(data);
      DosRun run = run_kelpie(dos, c.args);
      const std::string what = (attribute ? "attribute " : "medium ") +
                               c.args[1] + " " + c.args.back();
      EXPECT_EQ(run.code, c.code) << what;
      EXPECT_EQ(run.out, c.out) << what;
      EXPECT_EQ(dos.contents(data), before) << what;
      EXPECT_EQ(dos.calls_of(LOCK).size(), 0u) << what;
    }
  }
}

// A parent that closed handle 3 or 4 alone (AUX, PRN) before it started
// the program: every board file and the output still work above them.
TEST(DosRun, NoFileOfTheRunTakesAHandleTheParentClosed) {
  for (int closed : {3, 4}) {
    FakeDos dos;
    dos.load_share();
    add_board(dos);
    dos.add_file("C:\\BBS\\OUT.TXT", "");
    dos.close_handle(closed);
    DosRun run = run_kelpie(dos, {"2", "/OUT.TXT", "+18", "7", ":1"});
    EXPECT_EQ(run.code, 0) << closed;
    EXPECT_EQ(dos.contents("C:\\BBS\\OUT.TXT"), CHANGED + "0 Bob\r\n")
        << closed;
    for (const FakeDos::Call& call : dos.calls()) {
      if (call.function == READ || call.function == LOCK ||
          (call.function == WRITE && call.bx != 2)) {
        EXPECT_GT(call.bx, 4) << "closed " << closed << ", function "
                              << static_cast<int>(call.function);
      }
    }
  }
}

TEST(DosRun, AFailureEndsTheProcessThroughFinish) {
  FakeDos dos;
  add_board(dos);
  DosRun run = run_kelpie(dos, {"Carl", ":1"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "2: User not found.\r\n");
  EXPECT_EQ(dos.open_handles(), 5);
}

// A fault of the runtime in a run, whatever its cause, ends the run through
// finish as an I/O error, as the handler that the run installs ends it.
TEST(DosRun, AFaultOfTheRuntimeEndsTheRunThroughFinishWithCode3) {
  static rt::Fault cause;
  for (rt::Fault c : {rt::Fault::OUT_OF_MEMORY, rt::Fault::LENGTH_ERROR,
                      rt::Fault::OUT_OF_RANGE, rt::Fault::PURE_VIRTUAL_CALL}) {
    FakeDos dos;
    kelpie::Run run(system_host());
    cause = c;
    int code = -1;
    try {
      run_to_finish(
          run, [](kelpie::Run&, int, char**) { rt::fault_handler(cause); }, 0,
          nullptr);
    } catch (const FakeDos::Ended& ended) {
      code = ended.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(dos.out, IO_LINE);
  }
}

TEST(DosRun, AnOutputNamingABoardFileByAnotherNameIsRefused) {
  FakeDos dos;
  add_board(dos);
  std::string before = dos.contents("C:\\BBS\\DATA\\USERFILE.IDX");
  DosRun run = run_kelpie(dos, {"1", "/C:DATA\\..\\data\\userfile.idx", ":1"});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.IDX"), before);
  // A device is the caller's choice.
  FakeDos again;
  add_board(again);
  run = run_kelpie(again, {"1", "/NUL", ":1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
}

// An output whose last name, as DOS opens it, is a board file's is refused
// in any folder and on any drive: drive D: holding another copy of the
// board (DOSBox mounting one host folder twice) is no file that TRUENAME
// can tell from another. DOS cuts each name to 8.3, so USERFILEX.DAT is
// USERFILE.DAT; where TRUENAME gives no answer, the name as written is cut.
TEST(DosRun, AnOutputNamedLikeABoardFileIsRefusedInAnyFolder) {
  struct Case {
    std::string output;
    bool truename_fails;
    int code;
  } cases[] = {
      {"/D:\\BBS\\DATA\\USERFILE.DAT", false, 4},
      {"/D:\\BBS\\DATA\\userfilex.dat", false, 4},
      {"/D:\\BBS\\DATA\\USERFILE.DATX", true, 4},
      {"/D:\\BBS\\SysPaths.Cfg", true, 4},
      {"/D:\\BBS\\USERFILE.IDX.", false, 4},
      {"/D:\\BBS\\USERFILES.DAT", false, 4},
      {"/D:\\BBS\\USERFIL.DAT", false, 0},
      {"/D:\\BBS\\USERFILE.DA", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    FakeDos dos;
    add_board(dos);
    dos.add_dir("D:\\BBS\\DATA");
    dos.add_file("D:\\BBS\\DATA\\USERFILE.DAT", "the other copy");
    if (c.truename_fails) dos.fail(0x60, 3);
    DosRun run = run_kelpie(dos, {"1", c.output, ":0"});
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(dos.contents("D:\\BBS\\DATA\\USERFILE.DAT"), "the other copy");
    if (c.code == 4) {
      EXPECT_EQ(run.out, "4: Can't find the necessary OKAPI files!\r\n");
      EXPECT_FALSE(dos.exists("D:\\BBS\\USERFILE.IDX"));
      EXPECT_FALSE(dos.exists("D:\\BBS\\SYSPATHS.CFG"));
      EXPECT_EQ(dos.calls_of(0x3C).size(), 0u) << "a file was created";
    } else {
      EXPECT_EQ(dos.contents(c.output.substr(1)), "0 1\r\n");
    }
  }
}

TEST(DosRun, TheBoardIsFoundInAFolderThatTheSearchDoesNotSee) {
  FakeDos dos;
  add_board(dos);
  std::string config = dos.contents("C:\\BBS\\SYSPATHS.CFG");
  FakeDos late;
  late.add_dir("C:\\LATE", false);
  late.add_file("C:\\LATE\\SYSPATHS.CFG", config);
  late.add_dir("C:\\BBS\\DATA", false);
  late.add_file("C:\\BBS\\DATA\\USERFILE.IDX",
                dos.contents("C:\\BBS\\DATA\\USERFILE.IDX"));
  late.add_file("C:\\BBS\\DATA\\USERFILE.DAT",
                dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"));
  late.set_not_ready('A');
  late.set_environment({"PATH=A:\\;C:\\LATE"});
  DosRun run = run_kelpie(late, {"1", ":1"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, "0 Ann\r\n");
}

TEST(DosRun, AFolderNamedAsABoardFileStopsTheSearch) {
  FakeDos dos;
  add_board(dos);
  dos.add_dir("C:\\WORK\\SYSPATHS.CFG");  // DOS opens no folder
  dos.set_current_dir('C', "\\WORK");
  dos.set_environment({"PATH=C:\\BBS"});
  DosRun run = run_kelpie(dos, {"1", ":1"});
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.out, "4: Can't find the necessary OKAPI files!\r\n");
}

// The run's end closes the "." option's file, and the host removes it then:
// nothing else does.
TEST(DosRun, TheTemporaryFileGoesAtTheEndOfTheRun) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  DosRun run = run_kelpie(dos, {"1", ".", ":1", "=1", "x"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dos.calls_of(CREATE_NEW).size(), 1u);
  EXPECT_EQ(dos.calls_of(DELETE).size(), 1u);
  EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$"));
  EXPECT_EQ(dos.open_handles(), 5);
}

// Ctrl-C ends the process in the program's own handler, which must remove
// the "." option's file itself: DOS closes the handle at the end but leaves
// the file, and nothing of the program runs after the handler.
TEST(DosRun, CtrlCRemovesTheTemporaryFileAndEndsWithCode3) {
  struct Case {
    const char* what;
    std::uint8_t function;  // Ctrl-C arrives during its first call
    bool after;             // or during the call after it
    std::vector<std::string> args;
    bool lock_held;  // another program holds user 1's record
  };
  const Case cases[] = {
      {"the call after the file is made",
       CREATE_NEW,
       true,
       {"1", ".", ":1"},
       false},
      {"the first result line", WRITE, false, {"1", ".", ":1", ":2"}, false},
      {"the removal of the file at the end",
       DELETE,
       false,
       {"1", ".", ":1"},
       false},
      {"the wait for a locked record",
       GET_TIME,
       false,
       {"1", ".", "=1", "x"},
       true},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.load_share();
    dos.set_environment({"KELPIE_LOCK_WAIT=5"});
    add_board(dos);
    if (c.lock_held)
      dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", board::field_pos(1, 1),
                        board::USER_RECORD);
    const std::string before = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    if (c.after)
      dos.break_after(c.function);
    else
      dos.break_at(c.function);
    DosRun run = run_kelpie(dos, c.args);
    EXPECT_TRUE(dos.ended()) << c.what;
    EXPECT_EQ(run.code, 3) << c.what;
    EXPECT_EQ(run.out, "") << c.what;  // no further result line
    EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$")) << c.what;
    EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), before) << c.what;
  }
  // Without the program's handler DOS itself would end it, with code 0.
  FakeDos plain;
  add_board(plain);
  plain.break_at(WRITE);
  int code = -1;
  try {
    testing::ArgVector argv({"KELPIE", "1", ":1"});
    run_main(argv.argc(), argv.argv(), system_host());
  } catch (const FakeDos::Ended& ended) {
    code = ended.code;
  }
  EXPECT_EQ(code, 0);
}

// On a full disk DOS writes what fits and reports no error: a result line
// cut short so is lost, and a run that would end with 0 ends with 3,
// keeping its changes. The "." option's lines count for nothing.
TEST(DosRun, AResultLineThatAFullDiskCutsShortEndsTheRunWith3) {
  const std::string banner = "\r\nKELPIE version " KELPIE_VERSION "\r\n";
  const std::string lost = "Some result lines could not be written.\r\n";
  const std::string out = "C:\\BBS\\OUT.TXT";
  struct Case {
    std::vector<std::string> args;
    std::size_t free_space;
    int code;
    std::string err, out_file;
  } cases[] = {
      {{"2", "/" + out, ":1", "+18", "7"}, 6, 3, banner + lost, "0 Bob\r"},
      {{"2", "/" + out, ":1", "+18", "7"}, 0, 3, banner + lost, ""},
      {{"9", "/" + out, ":1"}, 0, 2, lost, ""},  // its failure line is lost
      {{"2", ".", ":1", "+18", "7"}, 0, 0, banner, ""},
      {{"2", "/" + out, ":1", "+18", "7"},
       1000,
       0,
       banner,
       "0 Bob\r\n" + CHANGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + ", room for " + std::to_string(c.free_space));
    FakeDos dos;
    add_board(dos);
    dos.set_free_space(c.free_space);
    DosRun run = run_kelpie(dos, c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    if (c.args[1][0] == '/') {
      EXPECT_EQ(dos.contents(out), c.out_file);
    }
    EXPECT_EQ(
        board::field_bytes(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), 2, 18),
        c.code == 2 ? std::string(2, '\0') : std::string("\7\0", 2));
  }
}

// A standard output that the parent closed is no place for lines, and
// losing them there is no failure: DOS tells it by error 6, asked before
// the first open, which would take its handle.
TEST(DosRun, AStandardOutputClosedAtStartLosesNothing) {
  FakeDos dos;
  add_board(dos);
  dos.close_handle(1);
  DosRun run = run_kelpie(dos, {"2", ":1", "+18", "7"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "\r\nKELPIE version " KELPIE_VERSION "\r\n");
  EXPECT_EQ(
      board::field_bytes(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), 2, 18),
      std::string("\7\0", 2));
  const std::vector<FakeDos::Call>& calls = dos.calls();
  auto asked = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.function == 0x44 && c.al == 0 && c.bx == 1;
  });
  auto opened = std::find_if(calls.begin(), calls.end(),
                             [](const auto& c) { return c.function == OPEN; });
  ASSERT_NE(asked, calls.end());
  EXPECT_LT(asked, opened);
}

TEST(DosRun, LongResultTextsReachTheConsoleWhole) {
  FakeDos dos;
  add_board(dos);
  std::vector<std::string> args{"1"};
  for (int i = 0; i < 200; ++i) args.push_back(":1");
  DosRun run = run_kelpie(dos, args);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, repeat("0 Ann\r\n", 200));
}

}  // namespace
}  // namespace kelpie::host
