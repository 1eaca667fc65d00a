// USERFILE.JNL, the journal of a run that changes a set of users, from
// outside: what a run does with one it finds (undone from its last write to
// its first, deleted when made invalid or damaged, kept aside as
// USERFILE.JNX when the board changed size, left alone when it is not the
// program's own or the board is read-only), that no output or stream may
// be it, and that a set run killed at any moment leaves the board as it was
// before or after once the next run has undone what it finds.
//
// The journals found are written here by the layout the README gives:
// a header of the mark "KELPIEJ1" and USERFILE.DAT's size (8 bytes), one
// entry per write (its place in 4 bytes, its width, flags, the bytes before
// and after, the width again), and a footer of the entries' and users'
// counts and a CRC-32 of everything before it. Numbers are little-endian.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "board_checks.h"
#include "board_fixture.h"
#include "child_process.h"

namespace kelpie::testing {
namespace {

constexpr const char* DAT = "DATA/USERFILE.DAT";
constexpr const char* JNL = "DATA/USERFILE.JNL";
constexpr const char* JNX = "DATA/USERFILE.JNX";

std::string little_endian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// CRC-32 as zip and PNG compute it.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// One write of a set run: field 18 of a user, as the run journals it.
struct Write {
  int user;
  std::string before, after;
  bool first = true;  // no earlier write of the run changed this field
};

// A journal of those writes over a USERFILE.DAT of `size` bytes; with
// `valid` false, its check value made invalid as a finished run leaves it.
std::string journal(std::uint64_t size, const std::vector<Write>& writes,
                    int users, bool valid = true) {
  std::string bytes = "KELPIEJ1" + little_endian(size, 8);
  for (const Write& w : writes) {
    bytes += little_endian(board::field_pos(w.user, 18), 4);
    bytes += static_cast<char>(2);
    bytes += static_cast<char>(w.first ? 1 : 0);
    bytes += w.before + w.after;
    bytes += static_cast<char>(2);
  }
  bytes += little_endian(writes.size(), 4) + little_endian(users, 4);
  std::uint32_t check = crc32(bytes);
  return bytes + little_endian(valid ? check : ~check, 4);
}

std::string with_field_18(std::string data, int user,
                          const std::string& bytes) {
  board::set_field_bytes(data, user, 18, bytes);
  return data;
}

// Whatever run finds a journal undoes it before its own work, from the
// last write to the first: a field that holds the bytes after gets its
// bytes before, one that holds the bytes before was never written, one
// that holds neither changed since and is left, and counted.
TEST(Journal, AJournalFoundIsUndoneFromItsLastWriteToItsFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> args, env;
  } cases[] = {
      {"a show", {"2", ":18"}, {"PATH="}},
      {"a change of one user", {"2", ":18", "+18", "1"}, {"PATH="}},
      {"a set run", {"*", ":18"}, {"PATH=", "KELPIE_USERS=2-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(USERS);
    const std::string before = board.read(DAT);
    const int credit_2 = field_18(board, 2);
    auto orig = [&](int user) { return board::field_bytes(before, user, 18); };
    const std::string seven = int16_bytes(7), nine = int16_bytes(9);
    // User 1 written twice (7, then 9), user 2 once, user 3's write never
    // made, user 4's field changed since (to 5) by another program.
    std::string data = before;
    data = with_field_18(data, 1, nine);
    data = with_field_18(data, 2, seven);
    data = with_field_18(data, 4, int16_bytes(5));
    board.write(DAT, data);
    board.write(JNL, journal(before.size(),
                             {{1, orig(1), seven},
                              {2, orig(2), seven},
                              {3, orig(3), seven},
                              {4, orig(4), seven},
                              {1, seven, nine, false}},
                             4));
    const bool changes = c.args.size() > 2;
    Result r = board.run(c.args, {.env = c.env});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, BANNER + text("An interrupted change of 4 users was "
                                   "undone. 1 fields changed since were "
                                   "left as they were.\n"));
    EXPECT_EQ(r.out, text("0 " + std::to_string(credit_2) + "\n") +
                         (changes ? updated(18) : ""));
    std::string want = with_field_18(before, 4, int16_bytes(5));
    if (changes) want = with_field_18(want, 2, int16_bytes(credit_2 + 1));
    EXPECT_EQ(board.read(DAT), want);
    EXPECT_TRUE(board_files_only(board.entries("DATA")));
  }
}

// A journal whose check value does not match, made invalid by the run
// that finished or damaged, is deleted: nothing was written under it, or
// everything it holds stands.
TEST(Journal, AnInvalidOrDamagedJournalIsDeletedAndNothingWrittenBack) {
  TempBoard board;
  board.make_standard(USERS);
  const std::string before = board.read(DAT);
  const std::string seven = int16_bytes(7);
  const std::vector<Write> writes = {
      {1, board::field_bytes(before, 1, 18), seven},
      {2, board::field_bytes(before, 2, 18), seven}};
  const std::string whole = journal(before.size(), writes, 2);
  std::string flipped = whole;
  flipped[16 + 6] ^= 0x01;  // a byte of the first entry's bytes before
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"made invalid", journal(before.size(), writes, 2, false)},
      {"a byte flipped", flipped},
      {"cut short", whole.substr(0, whole.size() - 5)},
      {"only its header", whole.substr(0, 16)},
  };
  const std::string data =
      with_field_18(with_field_18(before, 1, seven), 2, seven);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write(DAT, data);
    board.write(JNL, c.bytes);
    Result r = board.run({"1", ":18"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text("0 7\n"));
    EXPECT_EQ(r.err, BANNER);
    EXPECT_EQ(board.read(DAT), data);
    EXPECT_TRUE(board_files_only(board.entries("DATA")));
  }
}

// A journal of a board that has since shrunk, or changed size by other
// than whole records (a backup put back, a pack), is not undone: it is kept
// as USERFILE.JNX, replacing an older one. A board that has added users
// since is undone as usual.
TEST(Journal, AJournalOfABoardThatChangedSizeIsKeptAsideUnlessUsersWereAdded) {
  TempBoard board;
  board.make_standard(USERS);
  const std::string before = board.read(DAT);
  const std::string seven = int16_bytes(7);
  const std::string data = with_field_18(before, 1, seven);
  const std::vector<Write> writes = {
      {1, board::field_bytes(before, 1, 18), seven}};
  for (long long recorded :
       {static_cast<long long>(before.size()) + RECORD,
        static_cast<long long>(before.size()) - 7,
        static_cast<long long>(before.size()) + RECORD - 7}) {
    SCOPED_TRACE("recorded size " + std::to_string(recorded));
    board.write(DAT, data);
    board.write(JNX, "an older journal");
    const std::string bytes =
        journal(static_cast<std::uint64_t>(recorded), writes, 1);
    board.write(JNL, bytes);
    Result r = board.run({"1", ":18"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text("0 7\n"));
    EXPECT_EQ(r.err, BANNER + text("USERFILE.DAT changed size since an "
                                   "interrupted change; nothing was undone "
                                   "and its journal was kept as "
                                   "USERFILE.JNX.\n"));
    EXPECT_EQ(board.read(DAT), data);
    EXPECT_EQ(board.read(JNX), bytes);
    EXPECT_EQ(board.entries("DATA"),
              (std::vector<std::string>{"USERFILE.DAT", "USERFILE.IDX",
                                        "USERFILE.JNX"}));
    unlink(board.path(JNX).c_str());
  }

  // One user more since.
  board.write(DAT, data);
  board.write(JNL, journal(before.size() - RECORD, writes, 1));
  Result r = board.run({"1", ":18"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, BANNER + text("An interrupted change of 1 users was "
                                 "undone.\n"));
  EXPECT_EQ(board.read(DAT), before);
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// A show on a board that it may only read tries no lock and writes
// nothing: the journal stays for a run that may write, and the show goes
// on with the bytes as they are.
TEST(Journal, AReadOnlyBoardKeepsItsJournalAndIsShown) {
  KELPIE_POSIX_ONLY("file modes, and another user to run as");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  TempBoard board;
  board.make_standard(USERS);
  const std::string before = board.read(DAT);
  const std::string seven = int16_bytes(7);
  const std::string data = with_field_18(before, 1, seven);
  const std::string bytes = journal(
      before.size(), {{1, board::field_bytes(before, 1, 18), seven}}, 1);
  board.write(DAT, data);
  board.write(JNL, bytes);
  chmod(board.path(DAT).c_str(), 0644);
  chmod(board.path(JNL).c_str(), 0644);
  Result r = board.run({"1", ":18"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text("0 7\n"));
  EXPECT_EQ(r.err, BANNER + text("USERFILE.DAT holds an interrupted change; "
                                 "a run that may write it will undo it.\n"));
  EXPECT_EQ(board.read(DAT), data);
  EXPECT_EQ(board.read(JNL), bytes);

  // A run that may write undoes it.
  r = board.run({"1", ":18"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read(DAT), before);
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// A USERFILE.JNL that does not begin with the journal's mark (a shell's
// "> USERFILE.JNL" makes an empty one) is no journal: a changing set run
// ends with 4 and changes nothing, other runs go on, and no run touches it.
TEST(Journal, AFileByTheJournalsNameWithoutItsMarkIsLeftAlone) {
  for (const std::string& bytes : {std::string(), std::string("Notes\r\n")}) {
    SCOPED_TRACE("USERFILE.JNL of " + std::to_string(bytes.size()) + " bytes");
    TempBoard board;
    board.make_standard(USERS);
    board.write(JNL, bytes);
    const std::string before = board.read(DAT);
    Result r = board.run({"*", ":0", "=18", "7"},
                         {.env = {"PATH=", "KELPIE_USERS=*"}});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err,
              NO_FILES_MESSAGE + text("USERFILE.JNL is not this program's "
                                      "journal; move it away.\n"));
    EXPECT_EQ(board.read(DAT), before);

    r = board.run({"*", ":0"}, {.env = {"PATH=", "KELPIE_USERS=1-2"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text("0 1\n0 2\n"));
    r = board.run({"3", "=18", "7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, BANNER);
    expect_changed(board, before, {3});
    EXPECT_EQ(board.read(JNL), bytes);
  }
}

// The journal is a board file: no output may be it, by its name or (where
// streams are compared) as a standard stream, and none gets a byte of the
// run, which ends with 4 before it looks for the journal.
TEST(Journal, NoOutputOrStreamMayBeTheJournal) {
  TempBoard board;
  board.make_standard(USERS);
  const std::string before = board.read(DAT);
  for (const char* name :
       {"DATA/USERFILE.JNL", "DATA/userfile.jn$", "DATA/USERFILE.JNX"}) {
    SCOPED_TRACE(name);
    Result r = board.run({"2", std::string("/") + name, ":0"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, NO_FILES_LINE);
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
    EXPECT_TRUE(board_files_only(board.entries("DATA")));
  }

  KELPIE_POSIX_ONLY(
      "standard streams are compared with the board files where the system "
      "names them (and Wine cannot for a stream that a POSIX process "
      "opened)");
  const std::string seven = int16_bytes(7);
  const std::string data = with_field_18(before, 1, seven);
  const std::string bytes = journal(
      before.size(), {{1, board::field_bytes(before, 1, 18), seven}}, 1);
  struct Case {
    const char* what;
    Stream out, err;
    std::string out_file, err_file;
  } cases[] = {
      {">> USERFILE.JNL", Stream::APPEND, Stream::PIPE, JNL, ""},
      {"2>> USERFILE.JNL", Stream::PIPE, Stream::APPEND, "", JNL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write(DAT, data);
    board.write(JNL, bytes);
    Result r = board.run({"1", ":18"}, {.out = c.out,
                                        .err = c.err,
                                        .out_file = c.out_file,
                                        .err_file = c.err_file});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(board.read(JNL), bytes);
    EXPECT_EQ(board.read(DAT), data);
  }
}

// SIGKILL at moments spread over a set run that changes every user of a
// board of thousands, each followed by a show of one user: USERFILE.DAT is
// then byte for byte as before the set run or after it, no USERFILE.JNL is
// left, and a run that ended with 0 was never undone. A USERFILE.JN$ that
// was never renamed may stay, for the next changing run to delete.
TEST(Journal, KillsAtAnyMomentLeaveTheBoardBeforeOrAfter) {
  KELPIE_POSIX_ONLY("SIGKILL of a native process");
  TempBoard board;
  board.make_standard(3000);
  const std::string before = board.read(DAT);
  const std::string program = program_under_test(false);
  ArgVector args(program, {"*", "+15", "10"});
  ArgVector env(std::vector<std::string>{"PATH=", "KELPIE_USERS=*"});

  // The run's length, without a kill.
  auto started = std::chrono::steady_clock::now();
  Result clean =
      board.run({"*", "+15", "10"}, {.env = {"PATH=", "KELPIE_USERS=*"}});
  auto length = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count();
  ASSERT_EQ(clean.status, 0);
  const std::string after = board.read(DAT);
  ASSERT_NE(after, before);

  constexpr int KILLS = 100;
  std::mt19937 random(28);
  int befores = 0, afters = 0, finished = 0, undone = 0;
  for (int i = 0; i < KILLS; ++i) {
    board.write(DAT, before);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(board.root().c_str()) == 0)
        execve(program.c_str(), args.argv(), env.argv());
      _exit(127);
    }
    // From the start to a little past the run's length.
    std::this_thread::sleep_for(std::chrono::microseconds(
        static_cast<long long>(random()) % (length * 6 / 5 + 1)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool ended = WIFEXITED(status);
    if (ended) {
      ++finished;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Result r = board.run({"1", ":0"});
    ASSERT_EQ(r.status, 0) << "kill " << i << ": " << r.err;
    const std::string got = board.read(DAT);
    ASSERT_TRUE(got == before || got == after)
        << "kill " << i << " left the board neither before nor after";
    if (ended) {
      EXPECT_TRUE(got == after) << "kill " << i;
    }
    EXPECT_FALSE(board.exists(JNL)) << "kill " << i;
    ++(got == before ? befores : afters);
    if (r.err.find("was undone") != std::string::npos) ++undone;
  }
  std::cout << KILLS << " kills of a run of " << length
            << " us: the board before " << befores << " times (" << undone
            << " of them undone by the show), after " << afters << " ("
            << finished << " runs had ended)\n";
  EXPECT_GT(befores, 0);
}

}  // namespace
}  // namespace kelpie::testing
