// KELPIE.EXE's changing runs over a set of users under FreeDOS in QEMU
// (freedos_runner.h): every user changes or none, across a real power cut
// (QEMU killed, FreeDOS's own buffers lost with it), Ctrl-C at chosen
// points, and other programs at work beside the run under SHARE. The
// board's bytes are checked on the host after each boot, as after any run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/journal_format.h"
#include "board_checks.h"
#include "board_fixture.h"
#include "freedos_runner.h"

namespace kelpie::testing {
namespace {

// The guard: the byte of USERFILE.DAT, past any record, that every
// changing run holds for its length.
constexpr long GUARD = 0x7FFFFFFE;

// The notes of a changing set run on standard error.
constexpr const char* STOPPED = "The run was stopped; no user was changed.";
constexpr const char* ANOTHER_RUN =
    "Another run is changing this board's users.";
constexpr const char* NOT_OURS =
    "USERFILE.JNL is not this program's journal; move it away.";

// A board of `users` whose field 15 (credits, a float) holds u + 0.5 for
// user u, so that +15 10 gives every user a value of its own, exactly.
std::string credits_before(int users) {
  std::string data = board::data_bytes(static_cast<std::size_t>(users));
  for (int u = 1; u <= users; ++u)
    board::set_field_bytes(data, u, 15, float_bytes(u + 0.5f));
  return data;
}

std::string credits_after(int users) {
  std::string data = board::data_bytes(static_cast<std::size_t>(users));
  for (int u = 1; u <= users; ++u)
    board::set_field_bytes(data, u, 15, float_bytes(u + 10.5f));
  return data;
}

void make_board(const TempBoard& board, int users) {
  board.make_standard(users);
  board.write("DATA/USERFILE.DAT", credits_before(users));
}

// Whether a file holds a journal whose check value holds.
bool valid_journal(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < journal::HEADER_SIZE + journal::FOOTER_SIZE ||
      !journal::has_mark(b, bytes.size()))
    return false;
  const std::size_t at = bytes.size() - 4;
  journal::Check check;
  check.add(b, at);
  unsigned char want[4];
  journal::encode_check(check.value(), want);
  return std::equal(want, want + 4, b + at);
}

// Where a power cut landed in a changing set run, as the disk it left and
// the next run tell it.
enum Step {
  BEFORE_JOURNAL,  // no journal on the disk yet (a USERFILE.JN$ may be)
  IN_WRITES,       // a whole journal: the next run undoes it
  INVALIDATED,     // a journal made invalid: the next run deletes it
  DELETED,         // no journal any more, and the run had not ended
  ENDED,           // MARKS.COM said "ERRORLEVEL 0" before the cut
  BETWEEN,         // none of these: a board neither before nor after
  STEPS
};
constexpr const char* STEP_NAMES[STEPS + 1] = {
    "before the journal was whole",
    "in the writes",
    "after the journal's invalidation",
    "after the journal's deletion",
    "after the end",
    "a board between",
    "not told"};

// One power cut of a changing set run, `cut_ms` after its start, and the
// next boot's KELPIE 1 :0 (as a board's start-up batch file runs it, here
// with SHARE loaded, so that the run takes the free guard to undo):
// checks that the board is then the one before or the one after, as the
// step where the cut landed says, and returns that step (STEPS when the
// cut could not be told).
Step cut_once(int users, int cut_ms, std::string* about) {
  TempBoard board;
  make_board(board, users);
  const std::string before = credits_before(users);
  const std::string after = credits_after(users);
  FreeDos dos(board);
  dos.line("SET KELPIE_USERS=*");
  dos.line("A:\\MARKS.COM A:\\KELPIE.EXE * +15 10 > NUL");
  dos.line("SET KELPIE_USERS=");
  BootResult cut = dos.boot({.deadline_seconds = 120,
                             .cut_after_start_ms = cut_ms,
                             .same_disk = false});
  std::ostringstream says;
  says << "cut " << cut_ms << " ms after the start: ";
  if (!cut.cut && !cut.finished) {
    ADD_FAILURE() << says.str() << cut.why << "\ndebug: " << cut.debug;
    return STEPS;
  }
  const bool ended = cut.debug.find("ERRORLEVEL 0\n") != std::string::npos;
  if (cut.debug.find("ERRORLEVEL ") != std::string::npos && !ended) {
    ADD_FAILURE() << says.str() << "the run failed: " << cut.debug;
    return STEPS;
  }
  const bool journal = board.exists("DATA/USERFILE.JNL");
  const bool whole = journal && valid_journal(board.read("DATA/USERFILE.JNL"));
  const std::string on_disk = board.read("DATA/USERFILE.DAT");
  says << (ended ? "ended, " : "") << (journal ? "a journal, " : "")
       << (journal && !whole ? "invalid, " : "")
       << (on_disk == before  ? "the board before"
           : on_disk == after ? "the board after"
                              : "a board between")
       << " on the disk; ";

  dos.next_boot();
  dos.line("A:\\FDOS\\SHARE.COM");
  const int start_up = dos.run({"1", ":0"});
  BootResult next = dos.boot({.same_disk = true});
  if (!next.finished) {
    ADD_FAILURE() << says.str() << "the next boot: " << next.why;
    return STEPS;
  }
  const Result r = dos.result(start_up);
  says << "the next run: " << r.status;
  *about = says.str();
  EXPECT_EQ(r.status, 0) << *about << "\n" << r.err;
  EXPECT_EQ(r.out, text("0 1\n")) << *about;
  EXPECT_FALSE(board.exists("DATA/USERFILE.JNL")) << *about;
  const std::string undone = "An interrupted change of " +
                             std::to_string(users) + " users was undone.";

  const std::string data = board.read("DATA/USERFILE.DAT");
  Step step = ended            ? ENDED
              : whole          ? IN_WRITES
              : journal        ? INVALIDATED
              : data == before ? BEFORE_JOURNAL
              : data == after  ? DELETED
                               : BETWEEN;
  const bool undo_said = r.err.find(undone) != std::string::npos;
  EXPECT_EQ(undo_said, step == IN_WRITES) << *about << "\n" << r.err;
  if (step == BEFORE_JOURNAL || step == IN_WRITES)
    EXPECT_TRUE(data_is(board, before, "the board before")) << *about;
  else
    EXPECT_TRUE(data_is(board, after, "the board after")) << *about;
  return step;
}

// A real power cut in the middle of a nightly event: QEMU is killed at
// seeded moments of KELPIE * +15 10 over a few hundred users, measured
// from MARKS.COM's mark just before KELPIE.EXE starts, so that what
// FreeDOS kept in its buffers is lost and what it wrote to the disk stays;
// the next boot's KELPIE 1 :0 then finds the board before or after, never
// between: after when the run's errorlevel 0 had reached the debug console
// before the cut, before when the cut left no journal and the run had not
// ended. A first boot without a cut times the run, so that the cuts are
// spread over it; the tries are bounded, and at least one cut must land in
// the writes, where the journal is undone.
TEST(FreeDosPowerCut, ASetRunIsLeftBeforeOrAfter) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 300;
  constexpr int SPREAD_CUTS = 6, MORE_CUTS = 4;
  constexpr long END_CUTS[] = {60, 30, 10};  // ms before the end

  TempBoard board;
  make_board(board, USERS);
  FreeDos dos(board);
  dos.line("SET KELPIE_USERS=*");
  dos.line("A:\\MARKS.COM A:\\KELPIE.EXE * +15 10 > NUL");
  dos.line("SET KELPIE_USERS=");
  BootResult whole = dos.boot({.deadline_seconds = 120});
  ASSERT_TRUE(whole.finished) << whole.why << "\ndebug: " << whole.debug;
  ASSERT_NE(whole.debug.find("ERRORLEVEL 0\n"), std::string::npos)
      << whole.debug;
  ASSERT_TRUE(data_is(board, credits_after(USERS), "the board after"));
  const long run_ms = whole.end_seen_ms - whole.start_seen_ms;
  ASSERT_GT(run_ms, 0) << whole.debug;

  // The cuts: one in each of SPREAD_CUTS equal spans of 1.1 times the run,
  // at a seeded place in it; one at each of END_CUTS, its last
  // milliseconds, where the run syncs, makes its journal invalid and
  // deletes it; then, while none has landed in the writes, up to MORE_CUTS
  // in the run's middle.
  std::mt19937 seeded(28);
  int counts[STEPS + 1] = {};
  std::string log;
  auto cut_at = [&](long ms) {
    std::string about;
    const Step step = cut_once(USERS, static_cast<int>(ms), &about);
    ++counts[step];
    log += "  " + about + " -> " +
           (step == STEPS ? "not told" : STEP_NAMES[step]) + "\n";
  };
  for (int i = 0; i < SPREAD_CUTS; ++i) {
    const double span = 1.1 * static_cast<double>(run_ms) / SPREAD_CUTS;
    std::uniform_real_distribution<double> in_span(i * span, (i + 1) * span);
    cut_at(static_cast<long>(in_span(seeded)));
  }
  for (const long before_end : END_CUTS) cut_at(run_ms - before_end);
  std::uniform_real_distribution<double> middle(0.2 * run_ms, 0.8 * run_ms);
  for (int i = 0; i < MORE_CUTS && counts[IN_WRITES] == 0; ++i)
    cut_at(static_cast<long>(middle(seeded)));

  std::string tally = "a run of " + std::to_string(run_ms) + " ms; cuts";
  for (int s = 0; s <= STEPS; ++s)
    tally += std::string(s == 0 ? ": " : ", ") + STEP_NAMES[s] + " " +
             std::to_string(counts[s]);
  ::testing::Test::RecordProperty("cuts", tally);
  std::printf("%s\n%s", tally.c_str(), log.c_str());
  EXPECT_EQ(counts[BETWEEN], 0) << tally << "\n" << log;
  EXPECT_GT(counts[IN_WRITES], 0) << tally << "\n" << log;
}

// The bytes of a journal that a live run has written: of one write, user
// `user`'s field 15 from u + 0.5 to u + 10.5, on a board of `users`.
std::string journal_of_one_write(int users, int user) {
  std::string bytes(journal::HEADER_SIZE, '\0');
  journal::encode_header(static_cast<std::int64_t>(users) * board::USER_RECORD,
                         reinterpret_cast<unsigned char*>(bytes.data()));
  const std::string was = float_bytes(user + 0.5f);
  const std::string now = float_bytes(user + 10.5f);
  journal::Entry entry;
  entry.pos = static_cast<std::uint32_t>(board::field_pos(user, 15));
  entry.width = 4;
  entry.first_write = true;
  entry.before = reinterpret_cast<const unsigned char*>(was.data());
  entry.after = reinterpret_cast<const unsigned char*>(now.data());
  std::string encoded(journal::entry_size(4), '\0');
  journal::encode_entry(entry,
                        reinterpret_cast<unsigned char*>(encoded.data()));
  bytes += encoded;
  std::string footer(journal::FOOTER_SIZE, '\0');
  journal::Footer f;
  f.entries = 1;
  f.users = 1;
  auto* out = reinterpret_cast<unsigned char*>(footer.data());
  journal::encode_footer(f, out);
  journal::Check check;
  check.add(bytes.data(), bytes.size());
  check.add(out, journal::CHECK_IN_FOOTER);
  journal::encode_check(check.value(), out + journal::CHECK_IN_FOOTER);
  return bytes + footer;
}

// Ctrl-C at chosen points of KELPIE * +15 10 (BREAK=ON, so that DOS finds
// the key at its next call): during the writes (CTRLC.COM presses it once
// the fifth user's field has been written to USERFILE.DAT) the run is
// undone at once; during a wait for a record that another program holds
// (LOCKER.COM locks the first byte of user 3's record, outside field 15, so
// that the check of every field before the writes passes; the key is typed
// through QEMU's monitor) the wait ends at once and the users before are
// undone, even though SHARE gives back none of the run's record locks while
// LOCKER.COM's lock stands first in its table; in both the run ends with
// code 3 and its note, the board as before. Once the run's work is done
// (the key pressed after its write to USERFILE.JNL, which makes the journal
// invalid once every user is written) it changes nothing: code 0, every
// user changed. No journal is left.
TEST(FreeDosSetRunCtrlC, UndoesTheRunUntilItsWorkIsDone) {
  KELPIE_NEEDS_FREEDOS();
  struct Case {
    const char* what;
    int users;
    // CTRLC.COM presses the key after the run's `writes`th write to
    // `file`; with no file, it is typed while LOCKER.COM holds user 3.
    int writes;
    const char* file;
    bool stopped;
  } cases[] = {
      {"during the writes", 20, 5, "USERFILE.DAT", true},
      {"during a wait for a record", 5, 0, nullptr, true},
      {"after the end", 5, 1, "USERFILE.JNL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    make_board(board, c.users);
    FreeDos dos(board);
    dos.config("BREAK=ON");
    const std::vector<std::string> args = {"*", "+15", "10"};
    int run = 0;
    BootOptions boot;
    if (c.file != nullptr) {
      run = dos.run_pressing_ctrl_c(
          c.writes, args, {.env = {"PATH=", "KELPIE_USERS=*"}}, c.file);
    } else {
      dos.line("A:\\FDOS\\SHARE.COM");
      run = dos.run_holding(
          {.name = "C:\\DATA\\USERFILE.DAT",
           .lock_offset = 2 * board::USER_RECORD,
           .lock_length = 1},
          args, {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=20"}});
      boot = {.deadline_seconds = 60, .ctrl_c_when_held = true};
    }
    const BootResult booted = dos.boot(boot);
    if (!booted.finished) {
      ADD_FAILURE() << booted.why << "\ndebug console: " << booted.debug;
      continue;
    }
    if (c.file != nullptr) {
      EXPECT_NE(booted.debug.find("PRESSED\n"), std::string::npos)
          << booted.debug;
    }

    const Result r = dos.result(run);
    if (c.stopped) {
      EXPECT_EQ(r.status, 3);
      EXPECT_NE(r.err.find(STOPPED), std::string::npos) << r.err;
      // Ended by the key, not by the end of a wait.
      EXPECT_EQ(r.err.find("locked by another program"), std::string::npos)
          << r.err;
      EXPECT_TRUE(data_is(board, credits_before(c.users), "the board before"));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      std::string lines;
      for (int u = 1; u <= c.users; ++u) lines += updated(15);
      EXPECT_EQ(r.out, lines);
      EXPECT_TRUE(data_is(board, credits_after(c.users), "the board after"));
    }
    EXPECT_TRUE(board_files_only(board.entries("DATA")));
  }
}

// Under SHARE, while another changing run holds the guard (LOCKER.COM
// holds the byte at 0x7FFFFFFE of USERFILE.DAT, as a set run does for its
// length): a second changing set run, and a one-user change, wait for it
// (KELPIE_LOCK_WAIT) and end with code 3, saying that another run is at
// work, nothing changed. A run that shows goes on, and leaves the live
// run's journal alone, even where its bytes would be undone.
TEST(FreeDosSetRunShare, OthersAtWorkBesideASetRun) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  TempBoard board;
  make_board(board, USERS);
  // The live run has written user 2's field, and its journal says so.
  std::string data = credits_before(USERS);
  board::set_field_bytes(data, 2, 15, float_bytes(12.5f));
  board.write("DATA/USERFILE.DAT", data);
  const std::string journal = journal_of_one_write(USERS, 2);
  board.write("DATA/USERFILE.JNL", journal);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const HeldFile guard = {
      .name = "C:\\DATA\\USERFILE.DAT", .lock_offset = GUARD, .lock_length = 1};
  const std::vector<std::string> env = {"PATH=", "KELPIE_LOCK_WAIT=2"};
  std::vector<std::string> set_env = env;
  set_env.push_back("KELPIE_USERS=*");
  const int second_set =
      dos.run_holding(guard, {"*", "+15", "10"}, {.env = set_env});
  const int one_user = dos.run_holding(guard, {"3", "+15", "10"}, {.env = env});
  const int show = dos.run_holding(guard, {"2", ":15"}, {.env = env});
  const int set_show = dos.run_holding(guard, {"*", ":15"}, {.env = set_env});
  BOOT(dos);

  for (const int run : {second_set, one_user}) {
    SCOPED_TRACE(run == second_set ? "a second set run" : "a one-user change");
    const Result r = dos.result(run);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, text(lines::IO));
    EXPECT_NE(r.err.find(ANOTHER_RUN), std::string::npos) << r.err;
  }
  Result r = dos.result(show);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text("0 12.50\n"));
  r = dos.result(set_show);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text("0 1.50\n0 12.50\n0 3.50\n0 4.50\n0 5.50\n"));
  EXPECT_TRUE(data_is(board, data, "the board as the live run left it"));
  EXPECT_EQ(board.read("DATA/USERFILE.JNL"), journal);
}

// Under SHARE, a change of one user while a changing set run holds the
// guard waits for it; when the set run ends within KELPIE_LOCK_WAIT
// (LOCKER.COM, holding the guard as the set run does, gives it up at the
// change's third try for it, and says so), the change takes the guard and
// is made on top of the set's: code 0, user 3's credits 10 more than the
// set run left them.
TEST(FreeDosSetRunShare, AOneUserChangeWaitsForTheSetRunsEnd) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  TempBoard board;
  board.make_standard(USERS);
  // The set run's changes made, its journal deleted.
  board.write("DATA/USERFILE.DAT", credits_after(USERS));
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const int change = dos.run_holding({.name = "C:\\DATA\\USERFILE.DAT",
                                      .lock_offset = GUARD,
                                      .lock_length = 1,
                                      .given_up_at_third_try = true},
                                     {"3", "+15", "10"},
                                     {.env = {"PATH=", "KELPIE_LOCK_WAIT=2"}});
  const BootResult booted = dos.boot();
  ASSERT_TRUE(booted.finished)
      << booted.why << "\ndebug console: " << booted.debug;
  // The change waited for the guard, which was given up meanwhile.
  EXPECT_NE(booted.debug.find("GIVEN UP\n"), std::string::npos) << booted.debug;

  const Result r = dos.result(change);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, updated(15));
  EXPECT_EQ(r.err.find(ANOTHER_RUN), std::string::npos) << r.err;
  std::string want = credits_after(USERS);
  board::set_field_bytes(want, 3, 15, float_bytes(3 + 20.5f));
  EXPECT_TRUE(data_is(board, want, "the board with the change on the set's"));
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// Under SHARE, beside a lock that another program took before the run and
// holds through it: a byte of user 5's record, outside the set (1-4), or a
// byte of another file (USERFILE.IDX, past its end). FreeDOS 1.0's SHARE
// gives up only the lock in the first place of its lock table, whichever
// program holds it and on whichever file, so every unlock of the run's is
// refused while that lock stands there; the run gives up each member's
// record all the same before the next, and ends with code 0, every member
// changed and user 5 as it was.
TEST(FreeDosSetRunShare, ALockHeldElsewhereLetsASetRunEnd) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5, MEMBERS = 4;
  TempBoard board;
  make_board(board, USERS);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const RunOptions set = {
      .env = {"PATH=", "KELPIE_USERS=1-4", "KELPIE_LOCK_WAIT=2"}};
  const int beside_a_record =
      dos.run_holding({.name = "C:\\DATA\\USERFILE.DAT",
                       .lock_offset = (USERS - 1) * board::USER_RECORD,
                       .lock_length = 1},
                      {"*", "+15", "10"}, set);
  const int beside_the_index =
      dos.run_holding({.name = "C:\\DATA\\USERFILE.IDX",
                       .lock_offset = 1000000,
                       .lock_length = 1},
                      {"*", "=18", "7"}, set);
  BOOT(dos);

  for (const auto& [run, field] :
       {std::pair{beside_a_record, 15}, std::pair{beside_the_index, 18}}) {
    SCOPED_TRACE(run == beside_a_record ? "beside a record"
                                        : "beside the index");
    const Result r = dos.result(run);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string lines;
    for (int u = 1; u <= MEMBERS; ++u) lines += updated(field);
    EXPECT_EQ(r.out, lines);
  }
  std::string want = credits_before(USERS);
  for (int u = 1; u <= MEMBERS; ++u) {
    board::set_field_bytes(want, u, 15, float_bytes(u + 10.5f));
    board::set_field_bytes(want, u, 18, int16_bytes(7));
  }
  EXPECT_TRUE(data_is(board, want, "the board with every member changed"));
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// Under SHARE, a member's record that another program holds (LOCKER.COM:
// the first byte of user 3's record, outside field 15) is still kept from
// the run: it waits KELPIE_LOCK_WAIT for it, then ends with code 3 and says
// that the record is locked; users 1 and 2, written before, are undone,
// though SHARE refuses the undo's unlocks too while LOCKER.COM's lock
// stands first in its table: nothing changed, no journal left.
TEST(FreeDosSetRunShare, AMembersRecordHeldEndsTheRunWithNothingChanged) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  TempBoard board;
  make_board(board, USERS);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const int run = dos.run_holding(
      {.name = "C:\\DATA\\USERFILE.DAT",
       .lock_offset = 2 * board::USER_RECORD,
       .lock_length = 1},
      {"*", "+15", "10"},
      {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=2"}});
  BOOT(dos);

  const Result r = dos.result(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("USERFILE.DAT: the user's record is locked by another "
                       "program."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(data_is(board, credits_before(USERS), "the board before"));
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// Under SHARE, another program that changes a member's field between the
// run's check of it and its write: LOCKER.COM holds the first byte of user
// 3's record (outside field 18), so that the check reads every field and
// the writes wait at user 3, and at the run's third try for that record
// writes user 3's field 18 itself and gives its lock up. The run finds the
// field no longer holding the bytes it checked, stops and undoes users 1
// and 2: code 3, the lines up to user 3's and the I/O line, the note that
// another program changed the file, the board as before but for LOCKER's
// bytes, no journal left.
TEST(FreeDosSetRunShare, AFieldChangedByAnotherProgramDuringTheRunStopsIt) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  TempBoard board;
  make_board(board, USERS);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  const std::string theirs = "!C";
  const long pos = board::field_pos(3, 18);
  const int run = dos.run_holding(
      {.name = "C:\\DATA\\USERFILE.DAT",
       .lock_offset = 2 * board::USER_RECORD,
       .lock_length = 1,
       .written_at = pos,
       .written = theirs},
      {"*", ":0", "=18", "7"},
      {.env = {"PATH=", "KELPIE_USERS=*", "KELPIE_LOCK_WAIT=20"}});
  const BootResult booted = dos.boot();
  ASSERT_TRUE(booted.finished)
      << booted.why << "\ndebug console: " << booted.debug;
  // LOCKER.COM's write went in while the run waited for user 3's record.
  EXPECT_NE(booted.debug.find("WRITTEN\nGIVEN UP\n"), std::string::npos)
      << booted.debug;

  const Result r = dos.result(run);
  EXPECT_EQ(r.status, 3);
  std::string lines;
  for (int u = 1; u <= 2; ++u)
    lines += text("0 " + std::to_string(u) + "\n") + updated(18);
  EXPECT_EQ(r.out, lines + text("0 3\n") + IO_LINE);
  EXPECT_EQ(r.err,
            IO_MESSAGE + text("USERFILE.DAT was changed by another program "
                              "during this run; no user was changed.\n"));
  std::string want = credits_before(USERS);
  want.replace(static_cast<std::size_t>(pos), theirs.size(), theirs);
  EXPECT_TRUE(data_is(board, want, "the board before with LOCKER's bytes"));
  EXPECT_TRUE(board_files_only(board.entries("DATA")));
}

// Under SHARE, beside a lock that another program holds on a record that
// the journal does not name (LOCKER.COM: a byte of user 5's): a journal
// that an interrupted set run left (user 2's credits written) is undone by
// the next run that takes the guard, a show or a change of one user, though
// SHARE refuses the undo's unlock while LOCKER.COM's lock stands first in
// its table; the run then goes on: code 0, the board as before the set run
// (and the change made), no journal left.
TEST(FreeDosSetRunShare, AJournalIsUndoneBesideALockHeldElsewhere) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int changed;  // the user whose credits the run adds 10 to (0: none)
  } cases[] = {
      {"a show", {"1", ":0"}, text("0 1\n"), 0},
      {"a change of one user", {"3", "+15", "10"}, updated(15), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempBoard board;
    board.make_standard(USERS);
    std::string data = credits_before(USERS);
    board::set_field_bytes(data, 2, 15, float_bytes(12.5f));
    board.write("DATA/USERFILE.DAT", data);
    board.write("DATA/USERFILE.JNL", journal_of_one_write(USERS, 2));
    FreeDos dos(board);
    dos.line("A:\\FDOS\\SHARE.COM");
    const int run =
        dos.run_holding({.name = "C:\\DATA\\USERFILE.DAT",
                         .lock_offset = (USERS - 1) * board::USER_RECORD,
                         .lock_length = 1},
                        c.args, {.env = {"PATH=", "KELPIE_LOCK_WAIT=2"}});
    const BootResult booted = dos.boot();
    if (!booted.finished) {
      ADD_FAILURE() << booted.why << "\ndebug console: " << booted.debug;
      continue;
    }

    const Result r = dos.result(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find("An interrupted change of 1 users was undone."),
              std::string::npos)
        << r.err;
    std::string want = credits_before(USERS);
    if (c.changed != 0)
      board::set_field_bytes(want, c.changed, 15,
                             float_bytes(c.changed + 10.5f));
    EXPECT_TRUE(data_is(board, want, "the board before the set run"));
    EXPECT_TRUE(board_files_only(board.entries("DATA")));
  }
}

// A USERFILE.JNL that the shell made (> USERFILE.JNL, an empty file) is no
// journal of this program's: a changing set run ends with code 4 and says
// so, nothing changed and the file left as it is.
TEST(FreeDosSetRunShare, AShellsEmptyJournalIsLeftAlone) {
  KELPIE_NEEDS_FREEDOS();
  constexpr int USERS = 5;
  TempBoard board;
  make_board(board, USERS);
  FreeDos dos(board);
  dos.line("A:\\FDOS\\SHARE.COM");
  dos.line("> C:\\DATA\\USERFILE.JNL");
  const int run =
      dos.run({"*", "+15", "10"}, {.env = {"PATH=", "KELPIE_USERS=*"}});
  BOOT(dos);

  ASSERT_TRUE(board.exists("DATA/USERFILE.JNL"))
      << "FreeCOM made no USERFILE.JNL";
  const Result r = dos.result(run);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, text(lines::NO_FILES));
  EXPECT_NE(r.err.find(NOT_OURS), std::string::npos) << r.err;
  EXPECT_TRUE(data_is(board, credits_before(USERS), "the board before"));
  EXPECT_EQ(board.read("DATA/USERFILE.JNL"), "");
}

}  // namespace
}  // namespace kelpie::testing
