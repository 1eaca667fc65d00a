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
#include "runtime/command_line.h"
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
      if (call.cx_dx >= 0x7FFFFFFB)  // the guard, and the bytes before it
        ++guards;
      else
        (call.al == 0 ? locks : unlocks) += 1;
    }
    EXPECT_EQ(locks, USERS);
    EXPECT_EQ(unlocks, share ? USERS : 0);
    // The byte before the guard and the guard, each taken and given up, and
    // the two bytes before them that tell whether a lock that is not the
    // first can be given up, of which the table has room for the first
    // alone (tried, taken and given up); or the first of each tried.
    EXPECT_EQ(guards, share ? 7 : 3);
  }
}

// Under SHARE a read that spans bytes another program holds locked is
// turned away, as on Windows. In a build whose changing set runs read
// their members' records ahead, a block at a time (this one; KELPIE.EXE
// reads each field on its own), a block that takes in a record another
// program holds (here user 3's, a blank slot of the index and so no
// member) must cost no wait and no failure, since the members' own fields
// are free; and a member whose record is held for a while is waited for
// as before.
TEST(DosRun, ASetRunReadsAheadPastRecordsThatAnotherProgramHolds) {
  constexpr int USERS = 6;
  struct Case {
    const char* name;
    int held_user;
    long release_after_ms;  // negative: never
    int changed;            // members changed
  };
  for (const Case& c : {Case{"a blank slot, held throughout", 3, -1, 5},
                        Case{"a member, held for 300 ms", 4, 300, 5}}) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    dos.load_share();
    dos.set_environment({"KELPIE_USERS=*", "KELPIE_LOCK_WAIT=1"});
    add_board(dos);
    std::vector<std::string> names;
    for (int k = 1; k <= USERS; ++k)
      names.push_back(k == 3 ? "" : "User " + std::to_string(k));
    dos.add_file("C:\\BBS\\DATA\\USERFILE.IDX",
                 board::index_bytes(names, '\0', '\0'));
    const std::string before = board::data_bytes(USERS);
    dos.add_file("C:\\BBS\\DATA\\USERFILE.DAT", before);
    dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT",
                      board::field_pos(c.held_user, 1), board::USER_RECORD,
                      c.release_after_ms);
    DosRun run = run_kelpie(dos, {"*", "=18", "7"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, repeat(CHANGED, c.changed));
    std::string data = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    for (int k = 1; k <= USERS; ++k)
      EXPECT_EQ(
          board::field_bytes(data, k, 18),
          k == 3 ? board::field_bytes(before, k, 18) : std::string("\7\0", 2))
          << "user " << k;
    if (c.release_after_ms < 0)
      EXPECT_LT(dos.elapsed_ms(), 100);  // nothing was waited for
    else
      EXPECT_GE(dos.elapsed_ms(), c.release_after_ms);
    // A block of records was read, or tried, across the held one.
    int blocks = 0;
    for (const FakeDos::Call& call : dos.calls_of(READ))
      blocks += (call.cx_dx >> 16) >  // CX: the bytes asked for
                static_cast<std::uint32_t>(board::USER_RECORD);
    EXPECT_GT(blocks, 0);
  }
}

// Runs the core from a command tail, split as the start-up code splits it,
// with what the split recorded of the first argument's quotes.
DosRun run_kelpie_tail(FakeDos& dos, const std::string& text) {
  char tail[128] = {};
  tail[0] = static_cast<char>(text.size());
  text.copy(tail + 1, text.size());
  tail[text.size() + 1] = '\r';
  rt::Arguments made = rt::dos_arguments(tail, rt::Environment{});
  dos.set_first_argument_quoted(made.first_quoted);
  std::vector<std::string> args(made.argv + 1, made.argv + made.argc);
  if (made.argc > 1) delete[] made.argv[1];  // the arguments' one block
  delete[] made.argv;
  return run_kelpie(dos, args);
}

// Only a * that the command line holds bare asks for the set: "*", and a
// door's "%TARGET%" holding * or "*", are names, which no user has here,
// and KELPIE_USERS is not even read.
TEST(DosRun, OnlyABareAsteriskOnTheCommandLineIsTheSet) {
  struct Case {
    std::string tail, users;
    int code;
  } cases[] = {
      {" * +18 7", "*", 0},
      {" \"*\" +18 7", "*", 2},
      {" \"\"*\"\" +18 7", "*", 2},
      {" *\"\" +18 7", "*", 2},
      {" \"*\" +18 7", "not a set", 2},
      {" * +18 7", "not a set", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail + " with KELPIE_USERS=" + c.users);
    FakeDos dos;
    dos.set_environment({"KELPIE_USERS=" + c.users});
    add_board(dos);
    const std::string before = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    DosRun run = run_kelpie_tail(dos, c.tail);
    EXPECT_EQ(run.code, c.code);
    std::string data = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    if (c.code == 0) {
      EXPECT_EQ(run.out, repeat(CHANGED, 2));
      EXPECT_EQ(board::field_bytes(data, 2, 18), std::string("\7\0", 2));
    } else {
      EXPECT_EQ(data, before);
    }
    if (c.code == 2) {
      EXPECT_EQ(run.out, "2: User not found.\r\n");
    }
  }
}

// FreeDOS 1.0's SHARE gives up only the lock in the first place of its
// table, whichever program holds it: a changing set run locks and gives up
// each record while it holds the guard, and another program may hold a
// lock from before the run (past the records of USERFILE.DAT, or past the
// end of USERFILE.IDX), which keeps that place. The run gives up every record
// all the same, and each is locked once: every user changes, no journal left.
TEST(DosRun, ASetRunGivesUpItsRecordsWhereShareGivesUpOnlyTheFirstPlace) {
  struct Case {
    const char* what;
    const char* file;  // another program's lock from before the run
    std::uint32_t pos;
  } cases[] = {
      {"no other lock", nullptr, 0},
      {"beside the records", "C:\\BBS\\DATA\\USERFILE.DAT",
       2 * board::USER_RECORD},
      {"beside the index", "C:\\BBS\\DATA\\USERFILE.IDX", 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDos dos;
    dos.load_share();
    dos.freedos_share();
    dos.set_environment({"KELPIE_USERS=*", "KELPIE_LOCK_WAIT=0"});
    add_board(dos);
    if (c.file != nullptr) dos.lock_by_other(c.file, c.pos, 1);
    DosRun run = run_kelpie(dos, {"*", "+18", "7"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, repeat(CHANGED, 2));
    std::string data = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
    for (int user : {1, 2})
      EXPECT_EQ(board::field_bytes(data, user, 18), std::string("\7\0", 2));
    EXPECT_FALSE(dos.exists("C:\\BBS\\DATA\\USERFILE.JNL"));
    int record_locks = 0;
    for (const FakeDos::Call& call : dos.calls_of(LOCK))
      record_locks += call.al == 0 && call.cx_dx < 0x7FFFFFFB ? 1 : 0;
    EXPECT_EQ(record_locks, 2);
  }
}

// There, a record's lock that the unlock cannot give up goes with its own
// handle's close: a close that fails ends the run with code 3, its change
// undone.
TEST(DosRun, ARecordsHandleThatDoesNotCloseEndsTheSetRun) {
  FakeDos dos;
  dos.load_share();
  dos.freedos_share();
  dos.set_environment({"KELPIE_USERS=*", "KELPIE_LOCK_WAIT=0"});
  add_board(dos);
  const std::string before = dos.contents("C:\\BBS\\DATA\\USERFILE.DAT");
  dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", 2 * board::USER_RECORD, 1);
  // The first close of USERFILE.DAT is the records' handle's.
  dos.fail(0x3E, host::dos::ACCESS_DENIED, "C:\\BBS\\DATA\\USERFILE.DAT", 1);
  DosRun run = run_kelpie(dos, {"*", "+18", "7"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, CHANGED + IO_LINE);
  EXPECT_NE(run.err.find("no user was changed"), std::string::npos) << run.err;
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), before);
  EXPECT_FALSE(dos.exists("C:\\BBS\\DATA\\USERFILE.JNL"));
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
// phrase ends with code 4 before it looks up the user, and says why.
TEST(DosRun, AReadOnlyBoardIsShownButNeverChanged) {
  const std::string NO_FILES = "4: Can't find the necessary OKAPI files!\r\n";
  const std::string BANNER = "\r\nKELPIE version " KELPIE_VERSION "\r\n";
  const std::string READ_ONLY =
      "\r\nCan't find files; check system PATH.\r\n"
      "USERFILE.DAT is read-only here: a change needs write access.\r\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {{"2", ":1", ":0"}, 0, "0 Bob\r\n0 2\r\n", BANNER},
      {{"Bob", "/NUL", ":1"}, 0, "", BANNER},
      {{"2", ":1", "+18", "1"}, 4, NO_FILES, READ_ONLY},
      {{"2", "=0"}, 4, NO_FILES, READ_ONLY},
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
      EXPECT_EQ(run.err, c.err) << what;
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

// DOS takes "?" and "*" in a name as wildcards: an output whose last name
// holds one names no one file, and is refused before anything is created,
// whether or not TRUENAME answers for it.
TEST(DosRun, AnOutputWithAWildcardInItsLastNameIsRefused) {
  struct Case {
    std::string output;
    bool truename_fails;
    int code;
  } cases[] = {
      {"/?", false, 4},      {"/A*B.TXT", false, 4},
      {"/A*B.TXT", true, 4}, {"/C:\\BBS\\OUT.TX?", false, 4},
      {"/D:*.*", true, 4},   {"/C:\\BBS\\OUT.TXT", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    FakeDos dos;
    add_board(dos);
    if (c.truename_fails) dos.fail(0x60, 3);
    DosRun run = run_kelpie(dos, {"1", c.output, ":0"});
    EXPECT_EQ(run.code, c.code);
    if (c.code == 4) {
      EXPECT_EQ(run.out, "4: Can't find the necessary OKAPI files!\r\n");
      for (std::uint8_t f : {OPEN, CREATE, CREATE_NEW})
        for (const FakeDos::Call& call : dos.calls_of(f))
          EXPECT_NE(call.name, c.output.substr(1)) << "opened or created";
    } else {
      EXPECT_EQ(dos.contents("C:\\BBS\\OUT.TXT"), "0 1\r\n");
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
// nothing else does, and no destructor runs when the DOS build's failure
// path ends the process, so a run that fails must close it too.
TEST(DosRun, TheTemporaryFileGoesAtTheEndOfTheRun) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"1", ".", ":1", "=1", "x"}, 0},
      {{"Carl", ".", ":1"}, 2},  // no such user
      {{"1", ".", ":1", ":99"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    FakeDos dos;
    dos.load_share();
    add_board(dos);
    DosRun run = run_kelpie(dos, c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dos.calls_of(CREATE_NEW).size(), 1u);
    EXPECT_EQ(dos.calls_of(DELETE).size(), 1u);
    EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$"));
    EXPECT_EQ(dos.open_handles(), 5);
  }
}

// Ctrl-C and Ctrl-Break: the program's own handler only counts the break,
// and DOS makes the call that it interrupted. The run acts on it before
// its next command, or at once in a wait for a locked record: code 3, no
// failure line and no message, the lines of the commands done written out
// (so every change made has its line, the buffered ones included), the
// "." option's file removed. A break during the last command, or after it,
// changes nothing, and neither does one in a command that fails: the run
// ends with its own code.
TEST(DosRun, CtrlCEndsTheRunBeforeItsNextCommandWithItsLinesWritten) {
  const std::string BANNER = "\r\nKELPIE version " KELPIE_VERSION "\r\n";
  const std::string BOB = "0 Bob\r\n";
  // Ctrl-C arrives during the nth call of a DOS function on a file.
  struct Press {
    std::uint8_t function;
    const char* file;
    int nth;
  };
  // The run of one user, KELPIE_USERS=* for the set of every user, or Bob's
  // record locked by another program.
  enum Setup { ONE, SET, LOCKED };
  struct Case {
    const char* what;
    Setup setup;
    std::vector<std::string> args;
    Press press;
    int code;
    std::string out;  // standard output, or the "/" file
    bool changed;     // Bob's field 18 holds 7
  };
  const Press INDEX_OPEN{OPEN, "USERFILE.IDX", 1},
      DATA_WRITE{WRITE, "USERFILE.DAT", 1}, DATA_READ{READ, "USERFILE.DAT", 1},
      WAITING{GET_TIME, "", 1};
  const Case cases[] = {
      {"before the first command, at the index's open",
       ONE,
       {"2", "+18", "7", ":1"},
       INDEX_OPEN,
       3,
       "",
       false},
      {"between commands, at a change's write",
       ONE,
       {"2", ":1", "+18", "7", ":0"},
       DATA_WRITE,
       3,
       BOB + CHANGED,
       true},
      {"between commands, at a show's read",
       ONE,
       {"2", ":1", "+18", "7"},
       DATA_READ,
       3,
       BOB,
       false},
      {"between commands, into a file of its own",
       ONE,
       {"2", "/OUT.TXT", ":1", "+18", "7", ":0"},
       DATA_WRITE,
       3,
       BOB + CHANGED,
       true},
      {"between commands, into the \".\" option's file",
       ONE,
       {"2", ".", ":1", "+18", "7", ":0"},
       DATA_WRITE,
       3,
       "",
       true},
      {"in the wait for a record that another program locked",
       LOCKED,
       {"2", ":0", "+18", "7", ":1"},
       WAITING,
       3,
       "0 2\r\n",
       false},
      {"in the wait, with the \".\" option",
       LOCKED,
       {"2", ".", ":0", "+18", "7"},
       WAITING,
       3,
       "",
       false},
      {"in the wait of a show that the lock keeps from reading",
       LOCKED,
       {"2", ":0", ":1", ":0"},
       WAITING,
       3,
       "0 2\r\n",
       false},
      {"in a set run that shows, between its users",
       SET,
       {"*", ":0", ":1"},
       DATA_READ,
       3,
       "0 1\r\n0 Ann\r\n",
       false},
      {"in a set run that shows, in its last command",
       SET,
       {"*", ":0", ":1"},
       {READ, "USERFILE.DAT", 2},
       0,
       "0 1\r\n0 Ann\r\n0 2\r\n" + BOB,
       false},
      {"in the last command",
       ONE,
       {"2", ":1", "+18", "7"},
       DATA_WRITE,
       0,
       BOB + CHANGED,
       true},
      {"after the last command, as the lines are written",
       ONE,
       {"2", ":1", "+18", "7"},
       {WRITE, "CON", 1},
       0,
       BOB + CHANGED,
       true},
      {"after the last command, as the \".\" file is closed",
       ONE,
       {"2", ".", "+18", "7"},
       {CLOSE, "TMP1.$$$", 1},
       0,
       "",
       true},
      {"after the last command, as the \".\" file is removed",
       ONE,
       {"2", ".", "+18", "7"},
       {DELETE, "TMP1.$$$", 1},
       0,
       "",
       true},
      {"in a command that fails",
       ONE,
       {"Carl", ":1"},
       {READ, "USERFILE.IDX", 1},
       2,
       "2: User not found.\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDos dos;
    dos.load_share();
    std::vector<std::string> env{"KELPIE_LOCK_WAIT=5"};
    if (c.setup == SET) env.push_back("KELPIE_USERS=*");
    dos.set_environment(env);
    add_board(dos);
    if (c.setup == LOCKED)
      dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", board::field_pos(2, 1),
                        board::USER_RECORD);
    dos.break_at(c.press.function, c.press.file, c.press.nth);
    DosRun run = run_kelpie(dos, c.args);
    EXPECT_EQ(dos.breaks(), 1u) << "the program's handler took the break";
    EXPECT_EQ(run.code, c.code);
    const bool to_file = c.args[1] == "/OUT.TXT";
    EXPECT_EQ(to_file ? dos.contents("C:\\BBS\\OUT.TXT") : run.out, c.out);
    if (to_file) {
      EXPECT_EQ(run.out, "");
    }
    // A break writes no message; a run that ends with 0 its banner.
    EXPECT_EQ(run.err, c.code == 0 ? BANNER : "");
    EXPECT_EQ(
        board::field_bytes(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"), 2, 18),
        c.changed ? std::string("\7\0", 2) : std::string(2, '\0'));
    EXPECT_LT(dos.elapsed_ms(), 1000) << "a wait is cut short at once";
    EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$"));
    EXPECT_EQ(dos.open_handles(), 5) << "every file closed";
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

// What a step of the run may ask: whether a break came since a mark it
// kept; while it ignores breaks (an undo that must run to its end), none
// stops it, not even in a wait, and they stay ignored; a break after that
// is acted on again.
TEST(DosRun, AStepTellsABreakSinceItsMarkAndMayIgnoreIt) {
  struct Seen {
    FakeDos* dos;
    bool told_since = false, went_on = false;
  };
  static Seen seen;
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  seen = Seen{&dos};
  start_process(nullptr, nullptr);
  kelpie::Run run(system_host());
  int code = -1;
  try {
    run_to_finish(
        run,
        [](kelpie::Run& r, int, char**) {
          const unsigned mark = break_mark(r);
          {
            IgnoredBreaks ignored(r);
            seen.dos->break_at(GET_TIME);
            r.host.pause(10);
            seen.told_since = break_since(r, mark);
            act_on_break(r);
            BreakWatch(r).between_tries();  // as a wait for a record asks
          }
          act_on_break(r);
          seen.went_on = true;
          seen.dos->break_at(GET_TIME);
          r.host.pause(10);
          act_on_break(r);
          r.std_out.write("not reached\n");
        },
        0, nullptr);
  } catch (const FakeDos::Ended& ended) {
    code = ended.code;
  }
  EXPECT_TRUE(seen.told_since);
  EXPECT_TRUE(seen.went_on);
  EXPECT_EQ(dos.breaks(), 2u);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(dos.out, "");
  EXPECT_EQ(dos.err, "");
}

// A parent that closed handle 3 or 4 leaves it free for the "." option's
// file, which is then moved above the standard handles. The host knows the
// file from its creation on: a Ctrl-C during the move, and a move that
// fails, leave no TMP1.$$$ behind.
TEST(DosRun, TheTemporaryFileMadeOnAClosedHandleGoesWhateverEndsTheRun) {
  for (int closed : {3, 4}) {
    for (bool move_fails : {false, true}) {
      SCOPED_TRACE("closed " + std::to_string(closed) +
                   (move_fails ? ", the move fails" : ", Ctrl-C in the move"));
      FakeDos dos;
      dos.load_share();
      add_board(dos);
      dos.close_handle(closed);
      if (move_fails)
        dos.fail(DUPLICATE, 4, "TMP1.$$$");  // no free handle
      else
        dos.break_at(DUPLICATE, "TMP1.$$$");
      DosRun run = run_kelpie(dos, {"2", ".", "+18", "7", ":1"});
      ASSERT_EQ(dos.calls_of(CREATE_NEW).size(), 1u);
      EXPECT_EQ(dos.calls_of(CREATE_NEW)[0].name, "TMP1.$$$");
      EXPECT_EQ(run.code, move_fails ? 4 : 3);
      EXPECT_EQ(run.out, move_fails
                             ? "4: Can't find the necessary OKAPI files!\r\n"
                             : "");
      EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$"));
      EXPECT_EQ(dos.open_handles(), 4) << "every file of the run closed";
      EXPECT_EQ(board::field_bytes(dos.contents("C:\\BBS\\DATA\\USERFILE.DAT"),
                                   2, 18),
                std::string(2, '\0'));
    }
  }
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

// The event's case: `KELPIE * +18 7 > LOG.TXT`, whose standard error is the
// console, which COMMAND.COM cannot redirect. Bob's record is held for one
// and a half seconds of the DOS clock, so that the run has gone on for more
// than a second once it is done with him: the console shows "2 of 2 users",
// blanked before the banner. With its lines on the console too, or its
// standard error in a file, the run shows none.
TEST(DosRun, ASetRunShowsItsProgressOnTheConsoleWhenItsLinesGoElsewhere) {
  const std::string banner = "\r\nKELPIE version " KELPIE_VERSION "\r\n";
  struct Case {
    const char* out;  // standard output's file, "" for the console
    const char* err;  // standard error's
    std::string console_err, err_file;
  } cases[] = {
      // The record is waited for by the check before the first write; the
      // line shows once user 1 is changed, a second later.
      {"C:\\BBS\\LOG.TXT", "", "\r1 of 2 users\r            \r" + banner, ""},
      {"", "", banner, ""},
      {"C:\\BBS\\LOG.TXT", "C:\\BBS\\ERR.TXT", "", banner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " / " + c.err);
    FakeDos dos;
    dos.load_share();
    dos.set_environment({"KELPIE_USERS=*"});
    add_board(dos);
    if (*c.out != '\0') dos.redirect(1, c.out);
    if (*c.err != '\0') dos.redirect(2, c.err);
    dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", board::field_pos(2, 1),
                      board::USER_RECORD, 1500);
    DosRun run = run_kelpie(dos, {"*", "+18", "7"});
    EXPECT_EQ(run.code, 0);
    EXPECT_GE(dos.elapsed_ms(), 1500);
    EXPECT_EQ(run.out + dos.contents("C:\\BBS\\LOG.TXT"), CHANGED + CHANGED);
    EXPECT_EQ(run.err, c.console_err);
    EXPECT_EQ(dos.contents("C:\\BBS\\ERR.TXT"), c.err_file);
  }
}

}  // namespace
}  // namespace kelpie::host
