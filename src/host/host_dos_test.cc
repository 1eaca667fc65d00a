// The DOS host over the in-memory DOS of the tests: what DOSBox cannot show
// (SHARE's sharing modes and locks, errors 33 and 36, the critical-error
// handler, Ctrl-C, a parent's closed handles) and how each DOS error maps to
// the host's outcomes. Whole runs on the DOS host are tests/dos_run_test.cc.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_dos.h"
#include "fake_dos_board.h"
#include "host/host.h"

namespace kelpie::host {
namespace {

using testing::add_board;
using testing::FakeDos;
using namespace testing::dos_calls;

TEST(DosHost, BoardFilesAreOpenedDenyingNothing) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  Host& host = system_host();
  const std::string data = "C:\\BBS\\DATA\\USERFILE.DAT";
  // The board holds the file open, denying nothing: both opens coexist.
  dos.hold(data, DENY_NONE, 2);
  File file;
  EXPECT_EQ(open_file(host, data, OpenMode::UPDATE, &file), Opened::OPENED);
  file.close();
  for (const FakeDos::Call& call : dos.calls_of(OPEN))
    EXPECT_EQ(call.al & 0x70, 0x40) << "a sharing mode of deny none";
  // A board that opened it denying writes lets a reader in, not a writer.
  FakeDos held;
  held.load_share();
  add_board(held);
  held.hold(data, DENY_WRITE, 2);
  EXPECT_EQ(open_file(host, data, OpenMode::UPDATE, &file), Opened::REFUSED);
  EXPECT_EQ(open_file(host, data, OpenMode::READ, &file), Opened::OPENED);
}

TEST(DosHost, ErrorsMapToTheOutcomesOfAnOpenAndALookUp) {
  struct Case {
    std::uint16_t error;
    Opened opened;
    Entry entry;
  };
  const Case cases[] = {
      {2, Opened::MISSING, Entry::MISSING},   // file not found
      {3, Opened::MISSING, Entry::MISSING},   // path not found
      {18, Opened::MISSING, Entry::MISSING},  // no more files
      {21, Opened::MISSING, Entry::MISSING},  // drive not ready
      {83, Opened::MISSING, Entry::MISSING},  // failed by int 24h
      {5, Opened::REFUSED, Entry::REFUSED},   // access denied
      {4, Opened::REFUSED, Entry::REFUSED},   // too many open files
      {32, Opened::REFUSED, Entry::REFUSED},  // sharing violation
      {15, Opened::REFUSED, Entry::REFUSED},  // invalid drive
  };
  for (const Case& c : cases) {
    FakeDos dos;
    add_board(dos);
    dos.fail(OPEN, c.error);
    dos.fail(FIND_FIRST, c.error);
    File file;
    EXPECT_EQ(open_file(system_host(), "SYSPATHS.CFG", OpenMode::READ, &file),
              c.opened)
        << c.error;
    EXPECT_EQ(system_host().entry("SYSPATHS.CFG"), c.entry) << c.error;
  }
}

// A file that may only be read answers READ_ONLY to an open for update, so
// that a run that only shows can take it for reading; a file that another
// program holds is refused.
TEST(DosHost, AnUpdateOfAReadOnlyFileOrMediumIsReadOnly) {
  const std::string data = "C:\\BBS\\DATA\\USERFILE.DAT";
  struct Case {
    const char* what;
    void (*set_up)(FakeDos& dos, const std::string& data);
    Opened update;
  };
  const Case cases[] = {
      {"the read-only attribute (5)",
       [](FakeDos& dos, const std::string& name) { dos.set_read_only(name); },
       Opened::READ_ONLY},
      {"a write-protected medium (19)",
       [](FakeDos& dos, const std::string&) { dos.write_protect('C'); },
       Opened::READ_ONLY},
      {"held by a program that denies writing (32)",
       [](FakeDos& dos, const std::string& name) {
         dos.load_share();
         dos.hold(name, DENY_WRITE, 2);
       },
       Opened::REFUSED},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    add_board(dos);
    c.set_up(dos, data);
    File file;
    EXPECT_EQ(open_file(system_host(), data, OpenMode::UPDATE, &file), c.update)
        << c.what;
    EXPECT_EQ(open_file(system_host(), data, OpenMode::READ, &file),
              Opened::OPENED)
        << c.what;
  }
  // Only an update is told so: a create or a read that DOS refuses is
  // refused.
  FakeDos dos;
  add_board(dos);
  dos.write_protect('C');
  Handle handle = NO_HANDLE;
  EXPECT_EQ(system_host().open("OUT.TXT", OpenMode::CREATE, &handle),
            Opened::REFUSED);
  dos.fail(OPEN, 5);
  File file;
  EXPECT_EQ(open_file(system_host(), data, OpenMode::READ, &file),
            Opened::REFUSED);
}

TEST(DosHost, LocksNeedShareAndMeetOtherPrograms) {
  struct Case {
    const char* what;
    bool share;
    bool other_lock;
    bool full_table;
    Locked locked;
  };
  const Case cases[] = {
      {"no SHARE: invalid function", false, false, false, Locked::NO_LOCKS},
      {"under SHARE", true, false, false, Locked::LOCKED},
      {"another program's lock (33)", true, true, false, Locked::BUSY},
      {"a full SHARE table (36)", true, false, true, Locked::FAILED},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    add_board(dos);
    if (c.share) dos.load_share();
    if (c.other_lock) dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", 1048, 8);
    if (c.full_table) dos.fill_share_table();
    File file;
    ASSERT_EQ(
        open_file(system_host(), "DATA\\USERFILE.DAT", OpenMode::UPDATE, &file),
        Opened::OPENED);
    EXPECT_EQ(system_host().try_lock(file.handle(), 1048, 1048), c.locked)
        << c.what;
  }
}

// Function 5Ch with AL=1 gives up the lock on the same bytes: after it
// the bytes can be locked again; without SHARE there are no locks to give
// up; bytes that the program never locked are an error.
TEST(DosHost, AnUnlockGivesUpTheLockOnTheSameBytes) {
  FakeDos dos;
  add_board(dos);
  Host& host = system_host();
  File file;
  ASSERT_EQ(open_file(host, "DATA\\USERFILE.DAT", OpenMode::UPDATE, &file),
            Opened::OPENED);
  EXPECT_EQ(host.unlock(file.handle(), 1048, 1048), Unlocked::NO_LOCKS);
  dos.load_share();
  ASSERT_EQ(host.try_lock(file.handle(), 1048, 1048), Locked::LOCKED);
  EXPECT_EQ(host.try_lock(file.handle(), 1048, 1048), Locked::BUSY);
  EXPECT_EQ(host.unlock(file.handle(), 1048, 1048), Unlocked::UNLOCKED);
  std::vector<FakeDos::Call> calls = dos.calls_of(LOCK);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().al, 1);
  EXPECT_EQ(host.try_lock(file.handle(), 1048, 1048), Locked::LOCKED);
  EXPECT_EQ(host.unlock(file.handle(), 0, 1048), Unlocked::FAILED);
}

TEST(DosHost, AReadOfBytesAnotherProgramLockedIsBusy) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  dos.lock_by_other("C:\\BBS\\DATA\\USERFILE.DAT", 1048, 1048);
  Host& host = system_host();
  File file;
  ASSERT_EQ(open_file(host, "DATA\\USERFILE.DAT", OpenMode::READ, &file),
            Opened::OPENED);
  char bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(host.read_at(file.handle(), 0, bytes, 3, &got), Read::DONE);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(host.read_at(file.handle(), 1048, bytes, 3, &got), Read::BUSY);
  EXPECT_EQ(host.read_at(file.handle(), 1044, bytes, 8, &got), Read::BUSY)
      << "a read that reaches into the locked bytes";
  EXPECT_EQ(dos.calls_of(READ).size(), 3u);
  // Any other error of a read is a failure.
  for (std::uint16_t error : {5, 6, 83}) {  // denied, no handle, int 24h
    dos.fail(READ, error, "", 1);
    EXPECT_EQ(host.read_at(file.handle(), 0, bytes, 3, &got), Read::FAILED)
        << error;
  }
}

// DOS hands out the lowest free handle, so a file opened after the parent
// closed one of the standard handles 0 to 4 lands on it: it is moved above
// them, whichever of them were closed.
TEST(DosHost, AFileOnAStandardHandleIsMovedAboveThem) {
  const std::vector<int> closed_sets[] = {{3}, {4}, {0, 1, 3}, {0, 1, 2, 3, 4}};
  for (const std::vector<int>& closed : closed_sets) {
    FakeDos dos;
    add_board(dos);
    std::string what = "closed:";
    for (int h : closed) {
      dos.close_handle(h);
      what += " " + std::to_string(h);
    }
    File file;
    ASSERT_EQ(open_file(system_host(), "SYSPATHS.CFG", OpenMode::READ, &file),
              Opened::OPENED)
        << what;
    EXPECT_GT(file.handle(), 4) << what;
    // The handles left open, and the file: no low one is kept.
    EXPECT_EQ(dos.open_handles(), 5 - static_cast<int>(closed.size()) + 1)
        << what;
    char byte;
    EXPECT_TRUE(file.read_exactly(0, &byte, 1)) << what;
  }
  // A closed standard output loses only its own text.
  FakeDos dos;
  dos.close_handle(1);
  EXPECT_FALSE(system_host().append(system_host().std_output(), "x", 1));
  EXPECT_EQ(dos.out, "");
}

// Only the console device is a terminal, by IOCTL 4400h's device and console
// bits: never a file (whose bits 0 to 5 hold its drive: 2 for C, 3 for D, as
// the console's bits), NUL, a port, or a handle that the parent closed. Two
// handles of the console share it.
TEST(DosHost, OnlyTheConsoleIsATerminal) {
  struct Case {
    const char* out;  // standard output's file or device; "" for CON
    const char* err;  // standard error's
    Terminal terminal;
  } cases[] = {
      {"", "", Terminal::SHARED},
      {"C:\\BBS\\LOG.TXT", "", Terminal::APART},
      {"D:\\LOG.TXT", "", Terminal::APART},  // bits 0 and 1: drive D
      {"NUL", "", Terminal::APART},
      {"AUX", "", Terminal::APART},
      {"PRN", "", Terminal::APART},
      {"", "NUL", Terminal::NONE},
      {"", "C:\\BBS\\ERR.TXT", Terminal::NONE},
      {"", "AUX", Terminal::NONE},
      {"", "PRN", Terminal::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " / " + c.err);
    FakeDos dos;
    add_board(dos);
    if (*c.out != '\0') dos.redirect(1, c.out);
    if (*c.err != '\0') dos.redirect(2, c.err);
    Host& host = system_host();
    EXPECT_EQ(host.terminal(host.std_error(), host.std_output()), c.terminal);
  }
  FakeDos dos;
  dos.close_handle(1);
  Host& host = system_host();
  EXPECT_EQ(host.terminal(host.std_error(), host.std_output()),
            Terminal::APART);
  dos.close_handle(2);
  EXPECT_EQ(host.terminal(host.std_error(), 3), Terminal::NONE);
}

TEST(DosHost, TheTemporaryFileGoesWhenItIsClosed) {
  FakeDos dos;
  dos.load_share();  // which refuses to delete a file that is open
  add_board(dos);
  Host& host = system_host();
  Handle handle = NO_HANDLE;
  ASSERT_EQ(host.open("TMP1.$$$", OpenMode::CREATE_EXCLUSIVE, &handle),
            Opened::OPENED);
  EXPECT_EQ(dos.calls_of(CREATE_NEW).size(), 1u);
  EXPECT_TRUE(dos.exists("C:\\BBS\\TMP1.$$$"));
  EXPECT_TRUE(host.append(handle, "0 1\n", 4));
  EXPECT_TRUE(host.close(handle));
  EXPECT_FALSE(dos.exists("C:\\BBS\\TMP1.$$$"));
  // An entry of that name, a file or a folder, is never taken.
  dos.add_file("C:\\BBS\\TMP2.$$$", "keep");
  dos.add_dir("C:\\BBS\\TMP3.$$$");
  EXPECT_EQ(host.open("TMP2.$$$", OpenMode::CREATE_EXCLUSIVE, &handle),
            Opened::EXISTS);
  EXPECT_EQ(host.open("TMP3.$$$", OpenMode::CREATE_EXCLUSIVE, &handle),
            Opened::EXISTS);
  EXPECT_EQ(dos.contents("C:\\BBS\\TMP2.$$$"), "keep");
}

// A file made new keeps its name, open or closed, and is read and written
// through its handle; an entry of that name is never taken.
TEST(DosHost, ANewFileKeepsItsName) {
  FakeDos dos;
  dos.load_share();
  add_board(dos);
  Host& host = system_host();
  Handle handle = NO_HANDLE;
  ASSERT_EQ(host.open("DATA\\USERFILE.JN$", OpenMode::CREATE_NEW_FILE, &handle),
            Opened::OPENED);
  EXPECT_EQ(dos.calls_of(CREATE_NEW).size(), 1u);
  EXPECT_TRUE(host.write_at(handle, 0, "KELPIE", 6));
  char back[6] = {};
  std::size_t got = 0;
  EXPECT_EQ(host.read_at(handle, 2, back, 4, &got), Read::DONE);
  EXPECT_EQ(std::string(back, got), "LPIE");
  EXPECT_TRUE(host.close(handle));
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JN$"), "KELPIE");
  EXPECT_EQ(host.open("DATA\\USERFILE.JN$", OpenMode::CREATE_NEW_FILE, &handle),
            Opened::EXISTS);
  dos.add_dir("C:\\BBS\\DATA\\USERFILE.JNX");
  EXPECT_EQ(host.open("DATA\\USERFILE.JNX", OpenMode::CREATE_NEW_FILE, &handle),
            Opened::EXISTS);
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JN$"), "KELPIE");
}

// DOS renames only to a free name: the host deletes a file of the new name
// first, and a rename that DOS refuses leaves both names as they were.
TEST(DosHost, ARenameReplacesAFileOfTheNewName) {
  FakeDos dos;
  add_board(dos);
  Host& host = system_host();
  dos.add_file("C:\\BBS\\DATA\\USERFILE.JN$", "new");
  EXPECT_TRUE(host.rename("DATA\\USERFILE.JN$", "DATA\\USERFILE.JNL"));
  EXPECT_FALSE(dos.exists("C:\\BBS\\DATA\\USERFILE.JN$"));
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JNL"), "new");
  dos.add_file("C:\\BBS\\DATA\\USERFILE.JNX", "old");
  EXPECT_TRUE(host.rename("DATA\\USERFILE.JNL", "DATA\\USERFILE.JNX"));
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JNX"), "new");
  ASSERT_EQ(dos.calls_of(RENAME).size(), 2u);
  EXPECT_EQ(dos.calls_of(DELETE).size(), 2u);  // each new name, first

  // Nothing to rename; a new name that cannot be deleted (read-only).
  EXPECT_FALSE(host.rename("DATA\\USERFILE.JN$", "DATA\\USERFILE.JNL"));
  dos.add_file("C:\\BBS\\DATA\\USERFILE.JN$", "again");
  dos.set_read_only("C:\\BBS\\DATA\\USERFILE.JNX");
  EXPECT_FALSE(host.rename("DATA\\USERFILE.JN$", "DATA\\USERFILE.JNX"));
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JN$"), "again");
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JNX"), "new");
  EXPECT_EQ(dos.calls_of(RENAME).size(), 3u);  // not tried the last time
  // DOS refuses the rename itself.
  dos.fail(RENAME, dos::ACCESS_DENIED);
  EXPECT_FALSE(host.rename("DATA\\USERFILE.JN$", "DATA\\USERFILE.JNL"));
  EXPECT_EQ(dos.contents("C:\\BBS\\DATA\\USERFILE.JN$"), "again");
}

// A file's sync is function 68h, which a DOS without it (error 1) counts as
// done; a folder's is function 0Dh, which writes every buffer.
TEST(DosHost, SyncsCommitTheFileAndResetTheDisk) {
  FakeDos dos;
  add_board(dos);
  Host& host = system_host();
  Handle handle = NO_HANDLE;
  ASSERT_EQ(host.open("DATA\\USERFILE.DAT", OpenMode::UPDATE, &handle),
            Opened::OPENED);
  EXPECT_TRUE(host.sync(handle));
  EXPECT_EQ(dos.commits(), 1);
  ASSERT_EQ(dos.calls_of(COMMIT).size(), 1u);
  EXPECT_EQ(dos.calls_of(COMMIT)[0].bx, handle);
  dos.fail(COMMIT, dos::INVALID_FUNCTION, "", 1);
  EXPECT_TRUE(host.sync(handle));
  dos.fail(COMMIT, dos::ACCESS_DENIED, "", 1);
  EXPECT_FALSE(host.sync(handle));
  EXPECT_TRUE(host.close(handle));
  EXPECT_TRUE(host.sync_folder("DATA\\"));
  EXPECT_EQ(dos.disk_resets(), 1);
  EXPECT_EQ(dos.calls_of(DISK_RESET).size(), 1u);
}

// The clock never goes back, midnight included.
TEST(DosHost, TheClockRunsOnPastMidnight) {
  FakeDos dos;
  Host& host = system_host();
  std::int64_t start = host.clock_ms();
  dos.advance_clock(1000);
  std::int64_t later = host.clock_ms();
  EXPECT_GE(later - start, 900);
  EXPECT_LE(later - start, 1100);
  dos.advance_clock(14L * 60 * 60 * 1000 - 2000);  // 23:59:59
  std::int64_t before_midnight = host.clock_ms();
  dos.advance_clock(2000);  // 00:00:01
  std::int64_t after_midnight = host.clock_ms();
  EXPECT_GE(after_midnight - before_midnight, 1900);
  EXPECT_LE(after_midnight - before_midnight, 2100);
}

TEST(DosHost, AnOutputIsOpenedWithoutEmptyingAndCutByAnEmptyWrite) {
  FakeDos dos;
  add_board(dos);
  dos.add_file("C:\\BBS\\OUT.TXT", "old lines");
  Host& host = system_host();
  Handle handle = NO_HANDLE;
  ASSERT_EQ(host.open("OUT.TXT", OpenMode::CREATE, &handle), Opened::OPENED);
  EXPECT_EQ(dos.contents("C:\\BBS\\OUT.TXT"), "old lines");
  FileInfo info;
  ASSERT_TRUE(host.info(handle, &info));
  EXPECT_TRUE(info.regular);
  EXPECT_EQ(info.size, 9);
  EXPECT_TRUE(host.truncate(handle));
  EXPECT_TRUE(host.append(handle, "0 1\n0 2\n", 8));
  host.close(handle);
  EXPECT_EQ(dos.contents("C:\\BBS\\OUT.TXT"), "0 1\r\n0 2\r\n");
  // A missing one is made; a device is no regular file.
  ASSERT_EQ(host.open("NEW.TXT", OpenMode::CREATE, &handle), Opened::OPENED);
  host.close(handle);
  EXPECT_TRUE(dos.exists("C:\\BBS\\NEW.TXT"));
  ASSERT_EQ(host.open("NUL", OpenMode::CREATE, &handle), Opened::OPENED);
  ASSERT_TRUE(host.info(handle, &info));
  EXPECT_FALSE(info.regular);
  host.close(handle);
}

TEST(DosHost, TwoNamesOfOneFileHaveOneIdentity) {
  FakeDos dos;
  add_board(dos);
  Host& host = system_host();
  auto identity = [&](const std::string& name) {
    File file;
    FileInfo info;
    EXPECT_EQ(open_file(host, name, OpenMode::READ, &file), Opened::OPENED)
        << name;
    EXPECT_TRUE(host.info(file.handle(), &info));
    return info;
  };
  FileInfo data = identity("C:\\BBS\\DATA\\USERFILE.DAT");
  EXPECT_TRUE(data.same_file(identity("data\\..\\DATA\\userfile.dat")));
  EXPECT_TRUE(data.same_file(identity("C:DATA/USERFILE.DAT")));
  EXPECT_FALSE(data.same_file(identity("DATA\\USERFILE.IDX")));
  // The inherited standard handles have no name: what they are is not told.
  FileInfo out;
  EXPECT_FALSE(host.info(host.std_output(), &out));
  EXPECT_FALSE(host.info(host.std_error(), &out));
}

TEST(DosHost, FoldersAreListedThroughTheProgramsOwnTransferArea) {
  FakeDos dos;
  add_board(dos);
  std::vector<std::string> names;
  ASSERT_TRUE(system_host().list_dir("C:\\BBS\\DATA", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"USERFILE.DAT", "USERFILE.IDX"}));
  ASSERT_TRUE(system_host().list_dir("", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"SYSPATHS.CFG", "DATA"}));
  EXPECT_FALSE(system_host().list_dir("C:\\NONE", &names));
}

TEST(DosHost, DrivesAndTheirCurrentDirectoriesComeFromDos) {
  FakeDos dos;
  dos.set_current_drive('D');
  dos.set_current_dir('D', "\\GAMES\\BBS");
  Host& host = system_host();
  char drive = 0;
  std::string dir;
  ASSERT_TRUE(host.current_drive(&drive));
  EXPECT_EQ(drive, 'D');
  ASSERT_TRUE(host.drive_directory('d', &dir));
  EXPECT_EQ(dir, "D:\\GAMES\\BBS");
  ASSERT_TRUE(host.drive_directory('C', &dir));
  EXPECT_EQ(dir, "C:\\");
  EXPECT_FALSE(host.drive_directory('Q', &dir));
}

TEST(DosHost, TheEnvironmentIsTheBlocksCopy) {
  FakeDos dos;
  dos.set_environment({"PATH=C:\\DOS;C:\\BBS", "KELPIE_LOCK_WAIT=2"});
  EXPECT_STREQ(system_host().env("PATH"), "C:\\DOS;C:\\BBS");
  EXPECT_STREQ(system_host().env("KELPIE_LOCK_WAIT"), "2");
  EXPECT_EQ(system_host().env("path"), nullptr);
}

TEST(DosHost, ShortPausesAddUpThoughTheClockStepsBy55ms) {
  FakeDos dos;
  for (int i = 0; i < 100; ++i) system_host().pause(10);
  EXPECT_GE(dos.elapsed_ms(), 1000);
  EXPECT_LT(dos.elapsed_ms(), 1100);
  // Across midnight, where the time of day starts again from 0.
  dos.advance_clock(14L * 60 * 60 * 1000 - 2000);  // 23:59:59
  const std::int64_t before = dos.elapsed_ms();
  for (int i = 0; i < 300; ++i) system_host().pause(10);
  EXPECT_GE(dos.elapsed_ms() - before, 3000);
  EXPECT_LT(dos.elapsed_ms() - before, 3100);
}

TEST(DosHost, ANotReadyDriveFailsTheCallOnceTheHandlerIsInstalled) {
  FakeDos dos;
  dos.set_not_ready('A');
  File file;
  EXPECT_THROW(
      open_file(system_host(), "A:\\SYSPATHS.CFG", OpenMode::READ, &file),
      FakeDos::AskedAbortRetryFail);
  start_process(0, nullptr);
  EXPECT_TRUE(dos.handlers_installed());
  EXPECT_EQ(open_file(system_host(), "A:\\SYSPATHS.CFG", OpenMode::READ, &file),
            Opened::MISSING);
}

// Ctrl-C and Ctrl-Break: the program's handler counts each break and
// returns, and DOS makes the call that it interrupted; the host tells the
// count, which nothing clears.
TEST(DosHost, ABreakIsCountedAndTheCallThatItInterruptedIsMade) {
  FakeDos dos;
  add_board(dos);
  start_process(0, nullptr);
  Host& host = system_host();
  File file;
  ASSERT_EQ(open_file(host, "DATA\\USERFILE.DAT", OpenMode::READ, &file),
            Opened::OPENED);
  EXPECT_EQ(host.breaks_asked(), 0u);
  for (unsigned breaks = 1; breaks <= 2; ++breaks) {
    dos.break_at(READ);
    char name[3];
    ASSERT_TRUE(file.read_exactly(0, name, 3));
    EXPECT_EQ(std::string(name, 3), "Ann");
    EXPECT_EQ(host.breaks_asked(), breaks);
  }
  EXPECT_FALSE(dos.ended());
}

}  // namespace
}  // namespace kelpie::host
