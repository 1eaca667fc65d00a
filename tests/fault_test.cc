// Injected I/O faults: every counted file call of representative runs is
// made to fail in turn, in process through run_main, and each run must end
// as the design gives for that call:
//   - a failed open or check of a file is result code 4; a failed read of a
//     board file, or a failed size or write of USERFILE.DAT, is code 3;
//   - a read that another program's lock turns away (busy) is made again
//     when it reads a field of USERFILE.DAT, and fails as any other failed
//     read (code 3) when it reads SYSPATHS.CFG or the index;
//   - a failed close of a board file, and a failed write or close of the
//     "." option's file, change nothing the caller sees;
//   - a failed write or close of the "/" file loses result lines: the run
//     goes on as without the fault, then ends with 3 (it succeeded without
//     it) and says so on standard error after its banner;
//   - the failure line goes to the output file once that is open, to
//     standard output before; the second message goes to standard error;
//   - the lines before it are those of the commands that completed;
//   - USERFILE.DAT holds what those commands wrote and no other byte
//     changed, except that a write cut short by the system leaves its first
//     half; no temporary file is left.
// The expected outcome is derived from the kind of call that failed and the
// trace of the run without a fault, never from a call's number.

#include <unistd.h>

#include <climits>
#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_fixture.h"
#include "driver/run.h"
#include "faulty_host.h"
#include "gtest/gtest.h"
#include "result_lines.h"

namespace kelpie::testing {
namespace {

constexpr int USERS = 5;
const char* const OUT_NAME = "OUT.TXT";

enum class FileRole { CONFIG, INDEX, DATA, OUTPUT };

FileRole role_of(const std::string& path) {
  auto ends = [&](const char* name) {
    std::string n = name;
    return path.size() >= n.size() &&
           path.compare(path.size() - n.size(), n.size(), n) == 0;
  };
  if (ends("SYSPATHS.CFG")) return FileRole::CONFIG;
  if (ends("USERFILE.IDX")) return FileRole::INDEX;
  if (ends("USERFILE.DAT")) return FileRole::DATA;
  return FileRole::OUTPUT;
}

// Whether calls[i] is the info that checks a file once it is open: the
// first on that file. A later one (USERFILE.DAT's size before a write)
// serves a command.
bool is_check(const std::vector<Call>& calls, std::size_t i) {
  if (calls[i].kind != CallKind::INFO) return false;
  for (std::size_t j = 0; j < i; ++j)
    if (calls[j].kind == CallKind::INFO && calls[j].path == calls[i].path)
      return false;
  return true;
}

// Calls on USERFILE.DAT that serve the commands: all but its open, its check
// and its close.
bool is_command_call(const std::vector<Call>& calls, std::size_t i) {
  const Call& call = calls[i];
  return role_of(call.path) == FileRole::DATA && call.kind != CallKind::OPEN &&
         !is_check(calls, i) && call.kind != CallKind::CLOSE;
}

// Calls that find, open and check the files: their failure is result code 4.
bool is_opening_call(const std::vector<Call>& calls, std::size_t i) {
  CallKind kind = calls[i].kind;
  return kind == CallKind::OPEN || kind == CallKind::ENTRY ||
         is_check(calls, i) || kind == CallKind::TRUNCATE;
}

// Whether the output took the result lines of a run whose call number `at`
// (from 1) failed: it is in use once its last opening call has succeeded,
// the open of the "." file or the emptying of the "/" file.
bool output_in_use(const std::vector<Call>& calls, std::size_t at,
                   bool temp_option) {
  for (std::size_t i = 0; i + 1 < at; ++i)
    if (role_of(calls[i].path) == FileRole::OUTPUT &&
        calls[i].kind == (temp_option ? CallKind::OPEN : CallKind::TRUNCATE))
      return true;
  return false;
}

const char* role_name(FileRole role) {
  switch (role) {
    case FileRole::CONFIG:
      return "SYSPATHS.CFG";
    case FileRole::INDEX:
      return "USERFILE.IDX";
    case FileRole::DATA:
      return "USERFILE.DAT";
    case FileRole::OUTPUT:
      return "the output file";
  }
  return "?";
}

// A fault as the tests sort them: the file, the kind of call, and whether a
// read answered busy rather than failed.
struct FaultKind {
  FileRole role;
  CallKind kind;
  bool busy = false;
  auto operator<=>(const FaultKind&) const = default;
};

struct Outcome {
  int status = -1;
  std::string out, err;
  bool out_file = false;             // OUT.TXT exists
  std::string out_text;              // its bytes
  std::string dat;                   // USERFILE.DAT afterwards
  std::vector<std::string> entries;  // of the board's root
  std::vector<Call> calls;
  bool hit = false;

  // The result lines: in the output file when the run wrote there.
  const std::string& lines() const { return out_file ? out_text : out; }
};

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(board_.root().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }

  // One run on a fresh board, failing call `fail_at` (0: none).
  Outcome run(const std::vector<std::string>& args, int fail_at = 0,
              FaultMode mode = FaultMode::FAIL,
              host::Locked lock = host::Locked::FAILED,
              host::Read read = host::Read::FAILED,
              const std::string& lock_wait = "") {
    board_.make_standard(USERS);
    if (board_.exists(OUT_NAME)) unlink(board_.path(OUT_NAME).c_str());
    original_ = board_.read("DATA/USERFILE.DAT");

    ArgVector argv("kelpie", args);
    FaultyHost host(host::system_host());
    host.fail_at(fail_at, mode, lock, read);
    host.set_lock_wait(lock_wait);
    host.set_users(users_);
    Outcome o;
    o.status = run_main(argv.argc(), argv.argv(), host);
    o.out = host.out;
    o.err = host.err;
    o.out_file = board_.exists(OUT_NAME);
    if (o.out_file) o.out_text = board_.read(OUT_NAME);
    o.dat = board_.read("DATA/USERFILE.DAT");
    o.entries = board_.entries();
    o.calls = host.calls();
    o.hit = host.fault_hit();
    return o;
  }

  // Runs the command line without a fault, then with each counted call
  // failing in turn (and each read and write cut short, and each read
  // answering busy), and checks every outcome. Adds each fault made to
  // *failed.
  void check_every_fault(const std::vector<std::string>& args,
                         std::set<FaultKind>* failed);
  // The same for a run over the users `first` to `last` of the board
  // (KELPIE_USERS `users`, all of them named), with "*" as the user.
  void check_every_fault_of_set(const std::vector<std::string>& args,
                                const std::string& users, int first, int last,
                                std::set<FaultKind>* failed);

  TempBoard board_;
  std::string original_;
  std::string users_;  // KELPIE_USERS of the runs; "" leaves it unset

 private:
  std::string saved_cwd_;
};

// The command line up to (not including) phrase j; the first entry is the
// UID, then an optional output option, then phrases with their values.
struct Phrases {
  std::vector<std::string> head;                  // UID and output option
  std::vector<std::vector<std::string>> phrases;  // each with its value
};

Phrases split_phrases(const std::vector<std::string>& args) {
  Phrases p;
  std::size_t i = 0;
  p.head.push_back(args[i++]);
  if (i < args.size() && (args[i][0] == '/' || args[i][0] == '.'))
    p.head.push_back(args[i++]);
  while (i < args.size()) {
    std::vector<std::string> phrase{args[i++]};
    if (phrase[0][0] != ':' && i < args.size()) phrase.push_back(args[i++]);
    p.phrases.push_back(phrase);
  }
  return p;
}

std::vector<std::string> prefix(const Phrases& p, std::size_t j) {
  std::vector<std::string> args = p.head;
  for (std::size_t k = 0; k < j; ++k)
    args.insert(args.end(), p.phrases[k].begin(), p.phrases[k].end());
  return args;
}

// The first field whose bytes differ, for messages.
std::string first_difference(const std::string& want, const std::string& got) {
  if (want.size() != got.size())
    return "length " + std::to_string(got.size()) + ", want " +
           std::to_string(want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == got[i]) continue;
    std::size_t in_record = i % board::USER_RECORD;
    int field = 1;
    while (field < board::FIELD_COUNT &&
           in_record >=
               static_cast<std::size_t>(board::field(field + 1).offset))
      ++field;
    return "user " + std::to_string(i / board::USER_RECORD + 1) + " field " +
           std::to_string(field) + " byte " + std::to_string(in_record);
  }
  return "none";
}

void FaultTest::check_every_fault(const std::vector<std::string>& args,
                                  std::set<FaultKind>* failed) {
  const Outcome clean = run(args);
  EXPECT_EQ(clean.status, 0) << clean.lines();
  const std::string before = original_;
  const bool temp_option = args.size() > 1 && args[1][0] == '.';

  // What the run looks like after each number of completed commands, and
  // how many calls on USERFILE.DAT those commands make.
  Phrases p = split_phrases(args);
  std::vector<Outcome> done;
  std::vector<int> data_calls;
  for (std::size_t j = 0; j <= p.phrases.size(); ++j) {
    done.push_back(run(prefix(p, j)));
    int n = 0;
    const std::vector<Call>& calls = done.back().calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
      n += is_command_call(calls, i) ? 1 : 0;
    data_calls.push_back(n);
  }

  const std::vector<Call>& trace = clean.calls;
  for (std::size_t at = 1; at <= trace.size(); ++at) {
    const Call& call = trace[at - 1];
    bool moves_bytes = call.kind == CallKind::READ_AT ||
                       call.kind == CallKind::WRITE_AT ||
                       call.kind == CallKind::APPEND;
    struct Variant {
      FaultMode mode;
      bool busy;  // a read that another program's lock turns away
    };
    for (Variant variant :
         {Variant{FaultMode::FAIL, false}, Variant{FaultMode::SHORT, false},
          Variant{FaultMode::FAIL, true}}) {
      FaultMode mode = variant.mode;
      bool busy = variant.busy;
      if (mode == FaultMode::SHORT && !moves_bytes) continue;
      if (busy && call.kind != CallKind::READ_AT) continue;
      FileRole role = role_of(call.path);
      failed->insert({role, call.kind, busy});
      Outcome o = run(args, static_cast<int>(at), mode, host::Locked::FAILED,
                      busy ? host::Read::BUSY : host::Read::FAILED);
      SCOPED_TRACE(::testing::Message()
                   << "call " << at << ": " << call_name(call.kind) << " "
                   << call.path << (mode == FaultMode::SHORT ? " (short)" : "")
                   << (busy ? " (busy)" : ""));
      ASSERT_TRUE(o.hit);
      // The run is the same as the clean one up to the fault.
      ASSERT_GE(o.calls.size(), at);
      for (std::size_t i = 0; i < at; ++i) {
        ASSERT_EQ(o.calls[i].kind, trace[i].kind) << "call " << i + 1;
        ASSERT_EQ(o.calls[i].path, trace[i].path) << "call " << i + 1;
      }
      EXPECT_FALSE(has_temp_file(o.entries));

      // A field read turned away once is made again, and the run is the
      // one without a fault.
      if (busy && role == FileRole::DATA) {
        EXPECT_EQ(o.calls.size(), trace.size() + 1);
        EXPECT_EQ(o.status, clean.status);
        EXPECT_EQ(o.out, clean.out);
        EXPECT_EQ(o.err, clean.err);
        EXPECT_EQ(o.dat, clean.dat) << first_difference(clean.dat, o.dat);
        EXPECT_EQ(o.out_file, clean.out_file);
        EXPECT_EQ(o.out_text, clean.out_text);
        continue;
      }

      // Bytes already written to the output file before the fault.
      std::size_t out_bytes = 0;
      for (std::size_t i = 0; i + 1 < at; ++i)
        if (trace[i].kind == CallKind::APPEND &&
            role_of(trace[i].path) == FileRole::OUTPUT)
          out_bytes += trace[i].size;

      // The "/" file's name, absent as written, is looked up in another
      // case by an open for reading: with no such file, its failure
      // changes nothing.
      // The output file is closed once, at the end: a failed write or
      // close of the "/" file loses lines.
      bool lost =
          role == FileRole::OUTPUT && !temp_option &&
          (call.kind == CallKind::APPEND || call.kind == CallKind::CLOSE);
      bool ignored =
          call.kind == CallKind::CLOSE ||
          (role == FileRole::OUTPUT && call.kind == CallKind::APPEND) ||
          (role == FileRole::OUTPUT && call.kind == CallKind::OPEN &&
           call.mode == host::OpenMode::READ);
      if (ignored) {
        EXPECT_EQ(o.status, lost ? 3 : clean.status);
        EXPECT_EQ(o.out, clean.out);
        EXPECT_EQ(o.err, clean.err + (lost ? lines::LOST : ""));
        EXPECT_EQ(o.dat, clean.dat) << first_difference(clean.dat, o.dat);
        if (role == FileRole::OUTPUT && call.kind == CallKind::APPEND &&
            !temp_option) {
          std::size_t kept = out_bytes;
          if (mode == FaultMode::SHORT) kept += call.size / 2;
          EXPECT_EQ(o.out_text, clean.out_text.substr(0, kept));
        } else {
          EXPECT_EQ(o.out_file, clean.out_file);
          EXPECT_EQ(o.out_text, clean.out_text);
        }
        continue;
      }

      int code = is_opening_call(trace, at - 1) ? 4 : 3;
      // Commands completed: those whose calls all came before the fault.
      std::size_t completed = 0;
      if (is_command_call(trace, at - 1)) {
        int index = 0;
        for (std::size_t i = 0; i < at; ++i)
          index += is_command_call(trace, i) ? 1 : 0;
        for (std::size_t j = 1; j < data_calls.size(); ++j)
          if (data_calls[j] < index) completed = j;
      }
      const Outcome& base = done[completed];
      bool redirected = output_in_use(trace, at, temp_option);

      EXPECT_EQ(o.status, code);
      EXPECT_EQ(o.err, lines::MESSAGE_OF[code]);
      std::string want_lines = base.lines() + lines::LINE_OF[code];
      if (!redirected) {
        EXPECT_EQ(o.out, want_lines);
        // A "/" file that was opened but not taken into use stays empty.
        EXPECT_EQ(o.out_text, "");
        if (role != FileRole::OUTPUT) {
          EXPECT_FALSE(o.out_file);
        }
      } else if (temp_option) {
        EXPECT_EQ(o.out, "");
      } else {
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.out_file);
        EXPECT_EQ(o.out_text, want_lines);
      }

      // USERFILE.DAT: the completed commands' changes; a write the system
      // cut short leaves the first half of its bytes.
      std::string want = base.dat;
      if (role == FileRole::DATA && call.kind == CallKind::WRITE_AT &&
          mode == FaultMode::SHORT) {
        const std::string& next = done[completed + 1].dat;
        std::size_t half = call.size / 2;
        want.replace(static_cast<std::size_t>(call.pos), half,
                     next.substr(static_cast<std::size_t>(call.pos), half));
      }
      EXPECT_EQ(o.dat, want) << first_difference(want, o.dat);
      // And so every field holds its old value or its new one.
      EXPECT_EQ(o.dat.size(), before.size());
    }
  }
}

void FaultTest::check_every_fault_of_set(const std::vector<std::string>& args,
                                         const std::string& users, int first,
                                         int last,
                                         std::set<FaultKind>* failed) {
  users_ = users;
  const Outcome clean = run(args);
  EXPECT_EQ(clean.status, 0) << clean.lines();
  const bool temp_option = args.size() > 1 && args[1][0] == '.';

  // The run over the first d users of the set, for each d.
  std::vector<Outcome> sets;
  for (int d = 0; d <= last - first + 1; ++d) {
    users_ = d == 0
                 ? ""
                 : std::to_string(first) + "-" + std::to_string(first + d - 1);
    sets.push_back(d == 0 ? Outcome{} : run(args));
    if (d == 0) {
      sets.back().dat = original_;
      sets.back().out_file = clean.out_file;
    }
  }
  // Each user's run of its own after each number of completed phrases, and
  // how many calls on USERFILE.DAT those phrases make.
  users_ = "";
  std::map<int, std::vector<Outcome>> alone;
  std::vector<int> data_calls;
  for (int user = first; user <= last; ++user) {
    std::vector<std::string> own = args;
    own[0] = std::to_string(user);
    Phrases p = split_phrases(own);
    for (std::size_t j = 0; j <= p.phrases.size(); ++j) {
      alone[user].push_back(run(prefix(p, j)));
      if (user != first) continue;
      int n = 0;
      const std::vector<Call>& calls = alone[user].back().calls;
      for (std::size_t i = 0; i < calls.size(); ++i)
        n += is_command_call(calls, i) ? 1 : 0;
      data_calls.push_back(n);
    }
  }
  users_ = users;

  const std::vector<Call>& trace = clean.calls;
  auto record = [](const std::string& dat, int user) {
    return dat.substr(static_cast<std::size_t>(user - 1) * board::USER_RECORD,
                      board::USER_RECORD);
  };
  for (std::size_t at = 1; at <= trace.size(); ++at) {
    const Call& call = trace[at - 1];
    bool moves_bytes = call.kind == CallKind::READ_AT ||
                       call.kind == CallKind::WRITE_AT ||
                       call.kind == CallKind::APPEND;
    for (FaultMode mode : {FaultMode::FAIL, FaultMode::SHORT}) {
      if (mode == FaultMode::SHORT && !moves_bytes) continue;
      FileRole role = role_of(call.path);
      failed->insert({role, call.kind, false});
      Outcome o = run(args, static_cast<int>(at), mode);
      SCOPED_TRACE(::testing::Message()
                   << "call " << at << ": " << call_name(call.kind) << " "
                   << call.path
                   << (mode == FaultMode::SHORT ? " (short)" : ""));
      ASSERT_TRUE(o.hit);
      EXPECT_FALSE(has_temp_file(o.entries));
      bool ignored =
          call.kind == CallKind::CLOSE ||
          (role == FileRole::OUTPUT && call.kind == CallKind::APPEND) ||
          (role == FileRole::OUTPUT && call.kind == CallKind::OPEN &&
           call.mode == host::OpenMode::READ);
      // A failed write or close of the "/" file loses lines: the set still
      // goes on to its end, and the run ends with 3.
      bool lost =
          role == FileRole::OUTPUT && !temp_option &&
          (call.kind == CallKind::APPEND || call.kind == CallKind::CLOSE);
      if (ignored) {
        EXPECT_EQ(o.status, lost ? 3 : clean.status);
        EXPECT_EQ(o.out, clean.out);
        EXPECT_EQ(o.err, clean.err + (lost ? lines::LOST : ""));
        EXPECT_EQ(o.dat, clean.dat) << first_difference(clean.dat, o.dat);
        continue;
      }
      int code = is_opening_call(trace, at - 1) ? 4 : 3;
      // The users done, and the user in progress with the index of the
      // failed call among its calls on USERFILE.DAT.
      int done = 0, started = 0, index = 0;
      for (std::size_t i = 0; i < at; ++i) {
        if (trace[i].kind == CallKind::UNLOCK && i + 1 < at) ++done;
        if (trace[i].kind == CallKind::LOCK) {
          ++started;
          index = 0;
        }
        if (is_command_call(trace, i)) ++index;
      }
      std::string want_lines, want = sets[static_cast<std::size_t>(done)].dat;
      if (code == 3) want_lines = sets[static_cast<std::size_t>(done)].lines();
      if (started > done && code == 3) {
        int user = first + done;
        std::size_t completed = 0;
        for (std::size_t j = 1; j < data_calls.size(); ++j)
          if (data_calls[j] < index) completed = j;
        const std::vector<Outcome>& own = alone[user];
        want_lines += own[completed].lines();
        std::string rec = record(own[completed].dat, user);
        if (role == FileRole::DATA && call.kind == CallKind::WRITE_AT &&
            mode == FaultMode::SHORT) {
          std::size_t half = call.size / 2,
                      in_rec = static_cast<std::size_t>(call.pos) %
                               board::USER_RECORD;
          rec.replace(
              in_rec, half,
              record(own[completed + 1].dat, user).substr(in_rec, half));
        }
        want.replace(static_cast<std::size_t>(user - 1) * board::USER_RECORD,
                     board::USER_RECORD, rec);
      }
      want_lines += lines::LINE_OF[code];
      bool redirected = output_in_use(trace, at, temp_option);
      EXPECT_EQ(o.status, code);
      EXPECT_EQ(o.err, lines::MESSAGE_OF[code]);
      if (!redirected) {
        EXPECT_EQ(o.out, want_lines);
      } else if (!temp_option) {
        EXPECT_EQ(o.out_text, want_lines);
      }
      EXPECT_EQ(o.dat, want) << first_difference(want, o.dat);
    }
  }
  users_ = "";
}

// Runs over a set of users, each with every fault: a failure after the
// checks ends the run at its user, the users before keeping their changes.
// Each user's record is locked once and given up before the next user.
TEST_F(FaultTest, EveryFailedCallOfASetRunEndsItAtItsUser) {
  std::set<FaultKind> failed;
  check_every_fault_of_set({"*", "/OUT.TXT", ":0", "+18", "1", "=1", "Zed"},
                           "2-4", 2, 4, &failed);
  check_every_fault_of_set({"*", ":0", "-23", "AB", ":23"}, "*", 1, USERS,
                           &failed);
  check_every_fault_of_set({"*", ".", "=10", "7", ":10"}, "*2-3", 2, 3,
                           &failed);
  for (CallKind kind : {CallKind::LOCK, CallKind::UNLOCK, CallKind::WRITE_AT,
                        CallKind::READ_AT})
    EXPECT_TRUE(failed.count({FileRole::DATA, kind}))
        << call_name(kind) << " on USERFILE.DAT never failed";
  EXPECT_TRUE(failed.count({FileRole::INDEX, CallKind::READ_AT}));

  users_ = "*";
  const Outcome clean = run({"*", "+18", "1"});
  int locks = 0, unlocks = 0;
  for (const Call& c : clean.calls) {
    if (c.kind == CallKind::LOCK) {
      EXPECT_EQ(locks, unlocks) << "a lock before the last was given up";
      EXPECT_EQ(c.pos, locks * board::USER_RECORD);
      ++locks;
    }
    if (c.kind == CallKind::UNLOCK) {
      EXPECT_EQ(c.pos, unlocks * board::USER_RECORD);
      ++unlocks;
    }
  }
  EXPECT_EQ(locks, USERS);
  EXPECT_EQ(unlocks, USERS);
  users_ = "";
}

// The lock on the user's record: where the file system has no locks the run
// goes on without one; a lock held by another program is waited for, and
// when it stays held the change is not made.
TEST_F(FaultTest, TheRecordLockAndEachErrorItCanMeet) {
  const std::vector<std::string> args = {"2", ":15", "+18", "1", "=1", "Bo"};
  const Outcome clean = run(args);
  ASSERT_EQ(clean.status, 0);
  int lock_at = 0;
  for (std::size_t i = 0; i < clean.calls.size(); ++i)
    if (clean.calls[i].kind == CallKind::LOCK) {
      EXPECT_EQ(lock_at, 0) << "the record is locked once per run";
      lock_at = static_cast<int>(i + 1);
      EXPECT_EQ(clean.calls[i].pos, 1048);  // user 2's record
    }
  ASSERT_GT(lock_at, 0);
  for (host::Locked answer : {host::Locked::NO_LOCKS, host::Locked::BUSY}) {
    SCOPED_TRACE(static_cast<int>(answer));
    Outcome o = run(args, lock_at, FaultMode::FAIL, answer);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, clean.out);
    EXPECT_EQ(o.err, clean.err);
    EXPECT_EQ(o.dat, clean.dat);
  }
  // Held by another program until the wait runs out: the show before it
  // stands, the change is not made.
  Outcome held =
      run(args, lock_at, FaultMode::FROM_THEN_ON, host::Locked::BUSY);
  EXPECT_EQ(held.status, 3);
  std::string show_line = clean.out.substr(0, clean.out.find('\n') + 1);
  EXPECT_EQ(held.out, show_line + IO_LINE);
  EXPECT_EQ(held.err, std::string(IO_MESSAGE) +
                          "USERFILE.DAT: the user's record is locked by "
                          "another program.\n");
  EXPECT_EQ(held.dat, original_);
  int tries = 0;
  for (const Call& c : held.calls) tries += c.kind == CallKind::LOCK ? 1 : 0;
  EXPECT_EQ(tries, 1001);  // ten seconds of tries, 10 ms apart
}

// A show of a record that another program holds locked, where the system
// lets no other program read it (DOS under SHARE, Windows): the read is made
// again until the wait runs out, then the run ends as a change that meets
// the lock does. The show before it stands.
TEST_F(FaultTest, AFieldReadWaitsForALockedRecord) {
  const std::vector<std::string> args = {"2", ":15", ":1"};
  const Outcome clean = run(args);
  ASSERT_EQ(clean.status, 0);
  int last_read = 0;
  for (std::size_t i = 0; i < clean.calls.size(); ++i)
    if (clean.calls[i].kind == CallKind::READ_AT)
      last_read = static_cast<int>(i + 1);
  ASSERT_GT(last_read, 0);
  const Call& read = clean.calls[static_cast<std::size_t>(last_read - 1)];
  ASSERT_EQ(role_of(read.path), FileRole::DATA);
  ASSERT_EQ(read.pos, 1048);  // user 2's name

  Outcome held = run(args, last_read, FaultMode::FROM_THEN_ON,
                     host::Locked::FAILED, host::Read::BUSY);
  EXPECT_EQ(held.status, 3);
  std::string show_line = clean.out.substr(0, clean.out.find('\n') + 1);
  EXPECT_EQ(held.out, show_line + IO_LINE);
  EXPECT_EQ(held.err, std::string(IO_MESSAGE) +
                          "USERFILE.DAT: the user's record is locked by "
                          "another program.\n");
  EXPECT_EQ(held.dat, original_);
  int tries = 0;
  for (const Call& c : held.calls)
    tries += c.kind == CallKind::READ_AT && c.pos == read.pos ? 1 : 0;
  EXPECT_EQ(tries, 1001);  // ten seconds of tries, 10 ms apart, as a lock's

  // KELPIE_LOCK_WAIT in seconds and their fractions, as for the lock; an
  // unreadable value waits ten seconds, which a show-only run does not say.
  struct Case {
    const char* value;
    int tries;
  };
  for (Case c : {Case{"0", 1}, Case{"0.05", 6}, Case{"x", 1001}}) {
    SCOPED_TRACE(c.value);
    held = run(args, last_read, FaultMode::FROM_THEN_ON, host::Locked::FAILED,
               host::Read::BUSY, c.value);
    EXPECT_EQ(held.status, 3);
    EXPECT_EQ(held.err, std::string(IO_MESSAGE) +
                            "USERFILE.DAT: the user's record is locked by "
                            "another program.\n");
    tries = 0;
    for (const Call& call : held.calls)
      tries += call.kind == CallKind::READ_AT && call.pos == read.pos ? 1 : 0;
    EXPECT_EQ(tries, c.tries);
  }
}

// The representative command lines, each with every fault.
TEST_F(FaultTest, EveryFailedCallEndsTheRunAsDesigned) {
  const std::vector<std::vector<std::string>> lines = {
      // Show, set, add and subtract on several field types, to stdout.
      {"2", ":1", "=10", "7", "+15", "2.5", "-23", "AB", ":23"},
      // A name lookup, with an output file.
      {"User 3", "/OUT.TXT", ":22", "=1", "Zed", "+50", "100", ":0"},
      // The discard option.
      {"4", ".", ":12", "=13", "x", "+18", "3"},
      // Flag letters, a wide text field, to an output file.
      {"5", "/OUT.TXT", "=66", "long text here", "-19", "1", "+22", "Q", ":66"},
  };
  std::set<FaultKind> failed;
  for (const auto& args : lines) {
    std::string text;
    for (const std::string& a : args) text += " " + a;
    SCOPED_TRACE("kelpie" + text);
    check_every_fault(args, &failed);
  }
  // Every kind of call that the run makes on each file has failed at least
  // once.
  const std::map<FileRole, std::vector<CallKind>> kinds = {
      {FileRole::CONFIG,
       {CallKind::OPEN, CallKind::INFO, CallKind::READ_AT, CallKind::CLOSE}},
      {FileRole::INDEX,
       {CallKind::OPEN, CallKind::INFO, CallKind::READ_AT, CallKind::CLOSE}},
      {FileRole::DATA,
       {CallKind::OPEN, CallKind::INFO, CallKind::READ_AT, CallKind::LOCK,
        CallKind::WRITE_AT, CallKind::CLOSE}},
      {FileRole::OUTPUT,
       {CallKind::OPEN, CallKind::INFO, CallKind::TRUNCATE, CallKind::APPEND,
        CallKind::CLOSE}},
  };
  for (const auto& [role, list] : kinds)
    for (CallKind kind : list) {
      EXPECT_TRUE(failed.count({role, kind}))
          << call_name(kind) << " on " << role_name(role) << " never failed";
      if (kind == CallKind::READ_AT) {
        EXPECT_TRUE(failed.count({role, kind, true}))
            << "no read of " << role_name(role) << " was ever busy";
      }
    }
}

}  // namespace
}  // namespace kelpie::testing
