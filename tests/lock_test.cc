// The record lock, from outside: a change waits for a record that another
// program holds locked and a show does not, concurrent changes of one field
// lose nothing, KELPIE_LOCK_WAIT sets the wait, and a set of users waits at
// each record as a run of one user does. (The lock's answers that only an
// injected fault can give are in fault_test.cc.)

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

TEST(RecordLock, AChangeWaitsForALockedRecordAndAShowDoesNot) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(USERS);
  const Snapshot before = snapshot(board);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD + 100, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";

  // With no wait, the change to user 3 is refused; a show, and a change of
  // another user's record, still work.
  RunOptions no_wait{.env = {"PATH=", "KELPIE_LOCK_WAIT=0"}};
  Result r = board.run({"3", "=60", "Y", ":60", "=1", "x"}, no_wait);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, std::string(IO_LINE));
  EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT: the user's record is "
                                     "locked by another program.\n"));
  EXPECT_TRUE(snapshot(board) == before);
  r = board.run({"3", ":60"}, no_wait);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("0 " + board.field(3, 60) + "\n"));
  EXPECT_EQ(board.run({"2", "=1", "Two"}, no_wait).status, 0);

  // With a wait, the change is made once the lock is given up.
  std::atomic<bool> done{false};
  auto waiting = std::async(std::launch::async, [&] {
    Result result = board.run({"3", "=1", "Waited"},
                              {.env = {"PATH=", "KELPIE_LOCK_WAIT=20"}});
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the change did not wait for the lock";
  EXPECT_EQ(board.read("DATA/USERFILE.DAT").substr(2 * RECORD, RECORD),
            before.data.substr(2 * RECORD, RECORD));
  close(fd);
  r = waiting.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, updated(1));
  EXPECT_EQ(board.field(3, 1), text_bytes("Waited", 40));
}

TEST(RecordLock, ConcurrentChangesOfOneFieldLoseNothing) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(USERS);
  constexpr int WORKERS = 8, ROUNDS = 150;
  auto int16_of = [](const std::string& b) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[0]) |
                                     static_cast<unsigned char>(b[1]) << 8);
  };
  const int counter = int16_of(board.field(2, 24));
  board.set_field(2, 23, int32_bytes(1 << 26));  // bit 26 passes through
  const std::string before = board.read("DATA/USERFILE.DAT");

  std::vector<pid_t> workers;
  for (int w = 0; w <= WORKERS; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      workers.push_back(pid);
      continue;
    }
    int bad = 0;
    // Nine workers take turns at one record's lock: they may wait as long
    // as a slow machine needs.
    const RunOptions patient{.env = {"PATH=", "KELPIE_LOCK_WAIT=120"}};
    if (w == WORKERS) {  // one flag merge after another on the same record
      for (char letter = 'A'; letter <= 'Z'; ++letter)
        bad +=
            board.run({"2", "+23", std::string(1, letter)}, patient).status !=
            0;
    } else {
      for (int i = 0; i < ROUNDS; ++i)
        bad += board.run({"2", "+24", "1"}, patient).status != 0;
    }
    _exit(bad > 100 ? 100 : bad);
  }
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "runs that failed in a worker";
  }
  std::string want = before;
  std::string sum = int16_bytes(counter + WORKERS * ROUNDS);
  want.replace(RECORD + 373, 2, sum);
  want.replace(RECORD + 369, 4, int32_bytes((1 << 27) - 1));
  EXPECT_EQ(board.field(2, 24), sum);
  EXPECT_EQ(board.field(2, 23), int32_bytes((1 << 27) - 1));
  EXPECT_TRUE(board.read("DATA/USERFILE.DAT") == want) << "other bytes changed";
}

const std::string NOT_A_NUMBER =
    "KELPIE_LOCK_WAIT: not a number of seconds; waiting 10.\n";

RunOptions lock_wait(const std::string& value, int deadline = 30) {
  return {.env = {"PATH=", "KELPIE_LOCK_WAIT=" + value},
          .deadline_seconds = deadline};
}

// KELPIE_LOCK_WAIT is digits, a fraction or both. Anything else waits the
// 10 seconds of an unset variable, and a change run says so in its last
// line on standard error.
TEST(LockWait, SecondsWithAFractionAndWhatIsNotANumber) {
  TempBoard board;
  board.make_standard(USERS);
  // No lock is held: only what the run says about the value shows.
  for (const std::string value :
       {"-1", " 2", "2 ", "2s", "1e0", "+1", ".", "1.2.3", "0x10", "1,5"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"2", "+18", "1", "=1", "x"}, lock_wait(value));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, BANNER + text(NOT_A_NUMBER));
    // After any other message; a run that changes nothing does not read it.
    r = board.run({"0", "=1", "x"}, lock_wait(value));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE + text(NOT_A_NUMBER));
    r = board.run({"2", ":1"}, lock_wait(value));
    EXPECT_EQ(r.err, BANNER);
  }
  for (const std::string value : {"", "3", "0.5", ".5", "2.", "1000000",
                                  "1000000.5", "99999999999999999999999"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"2", "+18", "1"}, lock_wait(value));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, BANNER);
  }

  // A record that stays locked: a fraction of a second is waited for, and
  // the run ends well before the deadline that ten seconds would pass.
  if (dos())
    GTEST_SKIP() << "DOSBox has no record locks (function 5Ch fails there)";
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD, RECORD);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  const Snapshot before = snapshot(board);
  for (const std::string value : {"0", ".5", "0.25", "0.", "1.0009"}) {
    SCOPED_TRACE("'" + value + "'");
    Result r = board.run({"3", "=1", "x"}, lock_wait(value, 6));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT: the user's record is "
                                       "locked by another program.\n"));
  }
  EXPECT_TRUE(snapshot(board) == before);

  // "5." waits 5 seconds and "1e0" the default 10, not one: both outlast a
  // lock given up after two seconds.
  auto waiting = [&](const std::string& value) {
    return std::async(std::launch::async, [&board, value] {
      return board.run({"3", "+18", "1"}, lock_wait(value));
    });
  };
  auto seconds = waiting("5."), exponent = waiting("1e0");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  close(fd);
  Result r = seconds.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, BANNER);
  r = exponent.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, BANNER + text(NOT_A_NUMBER));
}

// Another program's lock on one record of the set: waited for as in a run
// of one user. Given up in time, the set goes on; still held, the run ends
// there, its lines so far standing, and is undone: no user is changed.
TEST(UserSets, ALockHeldOnOneRecord) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(5);
  const std::string before = board.read("DATA/USERFILE.DAT");
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD + 10, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";

  RunOptions no_wait{.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=0"}};
  Result r = board.run({"*", ":0", "=18", "7"}, no_wait);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, lines_of({1, 2}) + text("0 3\n") + IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT: the user's record is "
                                     "locked by another program.\n"
                                     "The run was stopped; no user was "
                                     "changed.\n"));
  expect_changed(board, before, {});
  EXPECT_TRUE(board_files_only(board.entries("DATA")));

  board.write("DATA/USERFILE.DAT", before);
  std::atomic<bool> done{false};
  auto waiting = std::async(std::launch::async, [&] {
    Result result =
        board.run({"*", ":0", "=18", "7"},
                  {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=20"}});
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done) << "the set did not wait for the lock";
  close(fd);
  r = waiting.get();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines_of({1, 2, 3, 4, 5}));
  expect_changed(board, before, {1, 2, 3, 4, 5});
}

// While a set changes the board, it holds the guard: a change of one user
// by another run waits for it (with no wait, code 3 and nothing changed),
// and is made once the set has ended; a show goes on. Each record is still
// given up before the next user: another program can lock the users done.
TEST(UserSets, AChangeOfOneUserWaitsForTheSetAndAShowGoesOn) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(4);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 3 * RECORD, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  const int credit_before = field_18(board, 1);
  auto set = std::async(std::launch::async, [&] {
    return board.run({"*", "+18", "1"}, {.env = {"PATH=", "KELPIE_USERS=*",
                                                 "KELPIE_LOCK_WAIT=30"}});
  });
  // The set now waits at user 4, having changed users 1 to 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  RunOptions no_wait{.env = {"PATH=", "KELPIE_LOCK_WAIT=0"}};
  const std::string during = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"2", "=60", "Z"}, no_wait);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, IO_LINE);
  EXPECT_EQ(r.err,
            IO_MESSAGE + text("Another run is changing this board's users.\n"));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), during);
  r = board.run({"1", ":18"}, no_wait);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text("0 " + std::to_string(field_18(board, 1)) + "\n"));
  for (int user = 1; user <= 3; ++user) {
    int held =
        hold_lock(board.path("DATA/USERFILE.DAT"), (user - 1) * RECORD, RECORD);
    EXPECT_GE(held, 0) << "user " << user << " is still locked";
    if (held >= 0) close(held);
  }

  std::atomic<bool> done{false};
  auto waiting = std::async(std::launch::async, [&] {
    Result result =
        board.run({"1", "+18", "1"}, {.env = {"PATH=", "KELPIE_LOCK_WAIT=30"}});
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done) << "the change did not wait for the set";
  close(fd);
  r = set.get();
  EXPECT_EQ(r.status, 0) << r.err;
  r = waiting.get();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(field_18(board, 1), credit_before + 2);
}

// A second set run that changes the board waits for the first one's guard:
// with no wait, code 3 and nothing changed; with one, it runs once the
// first has ended.
TEST(UserSets, ASecondChangingSetWaitsForTheFirst) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(4);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 3 * RECORD, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  std::vector<int> credits;
  for (int user = 1; user <= 4; ++user)
    credits.push_back(field_18(board, user));
  const std::vector<std::string> env = {"PATH=", "KELPIE_USERS=*",
                                        "KELPIE_LOCK_WAIT=30"};
  auto first = std::async(std::launch::async, [&] {
    return board.run({"*", "+18", "1"}, {.env = env});
  });
  // The first set now waits at user 4.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string during = board.read("DATA/USERFILE.DAT");
  Result r =
      board.run({"*", "+18", "1"},
                {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=0"}});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, IO_LINE);
  EXPECT_EQ(r.err,
            IO_MESSAGE + text("Another run is changing this board's users.\n"));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), during);

  std::atomic<bool> done{false};
  auto second = std::async(std::launch::async, [&] {
    Result result = board.run({"*", "+18", "1"}, {.env = env});
    done = true;
    return result;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(done) << "the second set did not wait for the first";
  close(fd);
  r = first.get();
  EXPECT_EQ(r.status, 0) << r.err;
  r = second.get();
  EXPECT_EQ(r.status, 0) << r.err;
  for (int user = 1; user <= 4; ++user)
    EXPECT_EQ(field_18(board, user), credits[user - 1] + 2) << "user " << user;
}

// Another program that takes no record lock changes a member's field after
// the set has read it for its journal, while the set waits for that user's
// record: the set finds the field no longer holding what it read, stops,
// and undoes its writes, leaving that program's change alone.
TEST(UserSets, AFieldChangedByAnotherProgramDuringTheRunStopsIt) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(4);
  const std::string before = board.read("DATA/USERFILE.DAT");
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD + 10, 1);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  const std::string first = board.field(2, 18);
  auto set = std::async(std::launch::async, [&] {
    return board.run(
        {"*", ":0", "=18", "7"},
        {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=30"}});
  });
  // User 2 changed: the set now waits at user 3, whose field it has read.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (board.field(2, 18) == first &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string theirs = {'\x21', '\x43'};
  const auto pos = static_cast<off_t>(board::field_pos(3, 18));
  EXPECT_EQ(pwrite(fd, theirs.data(), theirs.size(), pos), 2);
  close(fd);
  Result r = set.get();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, lines_of({1, 2}) + text("0 3\n") + IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT was changed by another "
                                     "program during this run; no user was "
                                     "changed.\n"));
  std::string want = before;
  board::set_field_bytes(want, 3, 18, theirs);
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), want);
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

}  // namespace
}  // namespace kelpie::testing
