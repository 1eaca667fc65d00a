// Injected I/O faults: every counted file call of representative runs, of
// one user and of a set, is made to fail in turn, in process through
// run_main, and each run must end as the design gives for that call:
//   - a failed open or check of a file is result code 4; a failed read of a
//     board file, or a failed size or write of USERFILE.DAT, is code 3;
//   - a read that another program's lock turns away (busy) is made again
//     when it reads a field of USERFILE.DAT, and fails as any other failed
//     read (code 3) when it reads SYSPATHS.CFG or the index;
//   - a failed close of a board file, and a failed write or close of the
//     "." option's file, change nothing the caller sees;
//   - a failed write or close of the "/" file loses result lines: the run
//     goes on as without the fault (a set to its end), then ends with 3 (it
//     succeeded without it) and says so on standard error after its banner;
//   - the failure line goes to the output file once that is open, to
//     standard output before; the second message goes to standard error;
//   - the lines before it are those of the users and the commands that
//     completed;
//   - USERFILE.DAT holds what those commands wrote and no other byte
//     changed, except that a write cut short by the system leaves its first
//     half; no temporary file is left;
//   - a set run that changes users changes all of them or none: a failure
//     before its journal is made invalid leaves the board as it was, one
//     after it as the run leaves it without a fault.
// One oracle, expected_outcome, works the outcome out from the kind of call
// that failed and the runs without a fault (the whole run, and the run cut
// short after each user and each phrase), never from a call's number. A run
// of one user is a set of that user alone; a changing set run has its own
// rule (changing_set_failure).

#include <unistd.h>

#include <climits>
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_fixture.h"
#include "driver/run.h"
#include "faulty_host.h"
#include "gtest/gtest.h"
#include "in_board_test.h"
#include "result_lines.h"

namespace kelpie::testing {
namespace {

constexpr int USERS = 5;
const char* const OUT_NAME = "OUT.TXT";

// The journal of a changing set run, by any of its names (USERFILE.JN$ as
// it is written, USERFILE.JNL once whole), is a file of its own; so is, for
// its sync, the folder that holds it.
enum class FileRole { CONFIG, INDEX, DATA, JOURNAL, OUTPUT };

FileRole role_of(const std::string& path) {
  auto ends = [&](const char* name) {
    std::string n = name;
    return path.size() >= n.size() &&
           path.compare(path.size() - n.size(), n.size(), n) == 0;
  };
  if (ends("SYSPATHS.CFG")) return FileRole::CONFIG;
  if (ends("USERFILE.IDX")) return FileRole::INDEX;
  if (ends("USERFILE.DAT")) return FileRole::DATA;
  if (ends("USERFILE.JN$") || ends("USERFILE.JNL") || ends("/"))
    return FileRole::JOURNAL;
  return FileRole::OUTPUT;
}

// The guard of the board's changes: a lock on this byte of USERFILE.DAT,
// past any record; a set run locks the byte before it for a moment first,
// and before its first record lock the two bytes before that, in turn, to
// learn whether the system gives up a lock that is not its first.
constexpr std::int64_t GUARD_POS = 0x7FFFFFFE;

bool is_guard(const Call& call) {
  return (call.kind == CallKind::LOCK || call.kind == CallKind::UNLOCK) &&
         call.pos >= GUARD_POS - 3 && call.pos <= GUARD_POS;
}

// A lock or unlock of a byte before the guard, which orders or tries the
// locks for a DOS SHARE.
bool is_before_guard(const Call& call) {
  return is_guard(call) && call.pos != GUARD_POS;
}

// Where a changing set run's journal is renamed USERFILE.JNL (from 1), and
// where it is made invalid (its last sync); 0 where the trace has none.
std::size_t journal_renamed_at(const std::vector<Call>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].kind == CallKind::RENAME) return i + 1;
  return 0;
}
std::size_t journal_invalidated_at(const std::vector<Call>& calls) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].kind == CallKind::SYNC &&
        role_of(calls[i].path) == FileRole::JOURNAL)
      at = i + 1;
  return at;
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
// and its close, the guard, and a changing set run's own: the reads of its
// check pass, which come before its journal's rename, and its sync at the
// end.
bool is_command_call(const std::vector<Call>& calls, std::size_t i) {
  const Call& call = calls[i];
  std::size_t renamed = journal_renamed_at(calls);
  return role_of(call.path) == FileRole::DATA && call.kind != CallKind::OPEN &&
         !is_check(calls, i) && call.kind != CallKind::CLOSE &&
         call.kind != CallKind::SYNC && !is_guard(call) &&
         (renamed == 0 || i + 1 > renamed);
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
    case FileRole::JOURNAL:
      return "the journal";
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
  bool out_file = false;                  // OUT.TXT exists
  std::string out_text;                   // its bytes
  std::string dat;                        // USERFILE.DAT afterwards
  std::vector<std::string> entries;       // of the board's root
  std::vector<std::string> data_entries;  // of its data folder
  std::vector<Call> calls;
  bool hit = false;

  // The result lines: in the output file when the run wrote there.
  const std::string& lines() const { return out_file ? out_text : out; }
};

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

// What a run must show: every part of an Outcome that the fault decides.
// The output file's presence and bytes are left unchecked where they are
// not set.
struct Expected {
  int status = 0;
  std::string out, err;
  std::string dat;
  std::optional<bool> out_file;
  std::optional<std::string> out_text;
  std::optional<std::size_t> calls;  // how many counted calls the run makes
};

void expect_outcome(const Outcome& o, const Expected& want) {
  EXPECT_EQ(o.status, want.status);
  EXPECT_EQ(o.out, want.out);
  EXPECT_EQ(o.err, want.err);
  EXPECT_EQ(o.dat, want.dat) << first_difference(want.dat, o.dat);
  if (want.out_file) {
    EXPECT_EQ(o.out_file, *want.out_file);
  }
  if (want.out_text) {
    EXPECT_EQ(o.out_text, *want.out_text);
  }
  if (want.calls) {
    EXPECT_EQ(o.calls.size(), *want.calls);
  }
}

// The run without a fault, as an expectation.
Expected as_clean(const Outcome& clean) {
  return {clean.status, clean.out,      clean.err,
          clean.dat,    clean.out_file, clean.out_text};
}

// The calls on USERFILE.DAT that serve the commands, in a trace; of the
// phrases alone, without the unlock of a set's record that follows them.
int command_calls(const std::vector<Call>& calls) {
  int n = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    n += is_command_call(calls, i) ? 1 : 0;
  return n;
}
int phrase_calls(const std::vector<Call>& calls) {
  int n = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    n += is_command_call(calls, i) && calls[i].kind != CallKind::UNLOCK ? 1 : 0;
  return n;
}

// One fault of the loop: call number `at` (from 1) of the run without a
// fault fails in that mode, or, for a read, answers busy.
struct Fault {
  std::size_t at;
  FaultMode mode;
  bool busy;  // a read that another program's lock turns away
};

// What the oracle works a failed run's outcome out from: the run of the
// command line without a fault, and the same run cut short after each user
// and after each phrase. A run of one user is a set of that user alone.
struct Model {
  Outcome clean;
  std::string before;        // USERFILE.DAT before the run
  bool temp_option = false;  // the "." option: the lines are thrown away
  // A set run whose phrases change a field: all or nothing (see
  // changing_set_failure).
  bool changing_set = false;
  // [d]: the run over the first d users of the set (d = 0: none, which is
  // all there is for a run of one user), and its calls serving commands.
  std::vector<Outcome> after_users;
  std::vector<int> calls_after_users;
  // [u][j]: the u-th user's run of its own with its first j phrases (for a
  // changing set, the set of that user alone, which checks each field
  // before it writes it), and its calls serving commands.
  std::vector<std::vector<Outcome>> alone;
  std::vector<std::vector<int>> calls_after_phrases;
};

// How far a run got when call `at` failed: the users whose phrases all ran,
// and, of the user after them, the phrases whose calls all came before the
// fault.
struct Progress {
  std::size_t users = 0;
  std::size_t phrases = 0;
};

Progress progress_at(const Model& m, std::size_t at) {
  const std::vector<Call>& trace = m.clean.calls;
  int before = 0;  // calls serving commands before the failed one
  for (std::size_t i = 0; i + 1 < at; ++i)
    before += is_command_call(trace, i) ? 1 : 0;
  Progress p;
  // A read of a changing set's journal fetches the entry of the user's next
  // change: the phrases before it have run.
  const Call& call = trace[at - 1];
  const bool in_phrases = is_command_call(trace, at - 1) ||
                          (call.kind == CallKind::READ_AT &&
                           role_of(call.path) == FileRole::JOURNAL &&
                           at > journal_renamed_at(trace));
  if (!in_phrases) {
    // Between users (a read of the index for the next members) or before
    // the first: no phrase of the next user has run.
    while (p.users + 1 < m.calls_after_users.size() &&
           m.calls_after_users[p.users + 1] <= before)
      ++p.users;
    return p;
  }
  int index = before + 1;  // the failed call's place among those calls
  while (p.users + 1 < m.calls_after_users.size() &&
         m.calls_after_users[p.users + 1] < index)
    ++p.users;
  int in_user = index - m.calls_after_users[p.users];
  const std::vector<int>& phrases = m.calls_after_phrases[p.users];
  while (p.phrases + 1 < phrases.size() && phrases[p.phrases + 1] < in_user)
    ++p.phrases;
  return p;
}

// `base` with the bytes in which `changed` differs from `before`.
std::string with_changes(std::string base, const std::string& before,
                         const std::string& changed) {
  for (std::size_t i = 0; i < base.size() && i < changed.size(); ++i)
    if (changed[i] != before[i]) base[i] = changed[i];
  return base;
}

// USERFILE.DAT after a failure that ends the run with code 3 or 4 at `p`,
// for a run that keeps what completed: the users before the one in progress
// keep their changes, and that user the changes of its completed phrases; a
// write that the system cut short leaves the first half of its bytes.
std::string board_after_failure(const Model& m, const Fault& f, Progress p) {
  std::string dat = m.after_users[p.users].dat;
  if (p.users >= m.alone.size()) return dat;
  const std::vector<Outcome>& own = m.alone[p.users];
  dat = with_changes(dat, m.before, own[p.phrases].dat);
  const Call& call = m.clean.calls[f.at - 1];
  if (role_of(call.path) == FileRole::DATA && call.kind == CallKind::WRITE_AT &&
      f.mode == FaultMode::SHORT) {
    auto pos = static_cast<std::size_t>(call.pos);
    std::size_t half = call.size / 2;
    dat.replace(pos, half, own[p.phrases + 1].dat.substr(pos, half));
  }
  return dat;
}

// How a failed call ends a run: its code, the note on standard error after
// the code's message, what became of the board, and the result lines of
// what completed before it.
struct Ending {
  int code;
  std::string note;
  std::string dat;
  std::string lines;  // without the failure line
};

// A changing set run is all or nothing. A failure before its journal is
// whole (renamed USERFILE.JNL) changes nothing: its check pass has written
// no result line, and a failure of the journal itself (made, written,
// synced, renamed) says so. A failure from the rename to the journal's
// invalidation undoes the run: the lines written stand, the board is as
// before, and the run says it was stopped. After the invalidation nothing
// fails: the journal's removal, the folder's sync and the guard's release
// change nothing. A lost result line changes nothing either; such faults
// never reach here.
std::optional<Ending> changing_set_failure(const Model& m, const Fault& f,
                                           const Ending& completed) {
  const std::vector<Call>& trace = m.clean.calls;
  const Call& call = trace[f.at - 1];
  const std::size_t renamed = journal_renamed_at(trace);
  const std::size_t invalidated = journal_invalidated_at(trace);
  EXPECT_GT(renamed, 0u) << "a changing set run keeps a journal";
  EXPECT_GT(invalidated, renamed);
  if (f.at > invalidated) return std::nullopt;  // the run without a fault
  Ending ending = completed;
  ending.dat = m.before;
  if (renamed != 0 && f.at > renamed) {
    ending.code = 3;
    ending.note += "The run was stopped; no user was changed.\n";
    return ending;
  }
  // The guard, the look for a journal, and the opening calls before them
  // end the run as in any other.
  bool journal =
      role_of(call.path) == FileRole::JOURNAL &&
      !(call.kind == CallKind::OPEN && call.mode == host::OpenMode::READ);
  if (journal) {
    ending.code = 3;
    ending.note +=
        "The journal USERFILE.JNL could not be written; no user was "
        "changed.\n";
  }
  ending.lines = "";
  return ending;
}

// The outcome of a run whose call f.at failed, from the kind of that call
// and the trace of the run without a fault, never from a call's number.
Expected expected_outcome(const Model& m, const Fault& f) {
  const std::vector<Call>& trace = m.clean.calls;
  const Call& call = trace[f.at - 1];
  const FileRole role = role_of(call.path);
  const bool to_file = role == FileRole::OUTPUT && !m.temp_option;

  // A block of records that a changing set run's check reads ahead (more
  // than one record's bytes at once) and cannot read whole, turned away,
  // failed or cut short, is read again field by field: the run is the one
  // without a fault, with more reads.
  if (role == FileRole::DATA && call.kind == CallKind::READ_AT &&
      call.size > static_cast<std::size_t>(USER_RECORD_SIZE)) {
    return as_clean(m.clean);
  }

  // A field read turned away once is made again, and the run is the one
  // without a fault.
  if (f.busy && role == FileRole::DATA) {
    Expected want = as_clean(m.clean);
    want.calls = trace.size() + 1;
    return want;
  }

  // Faults that change nothing the caller sees: the close of any file
  // (the output file is closed once, at the end), a write of the output
  // file, the open for reading that looks up the "/" file's name in
  // another case, where no such file exists, a removal (of a journal that
  // an earlier run left, or of one made invalid), and the guard's release,
  // which the file's close makes anyway, and the set run's locks of the bytes
  // before the guard, which order and try locks for a DOS SHARE. But a failed
  // write or close of the "/" file loses lines: the run goes on as without the
  // fault, a set to its end, then ends with 3 and says so on standard error.
  if (call.kind == CallKind::CLOSE || call.kind == CallKind::REMOVE ||
      (call.kind == CallKind::UNLOCK && is_guard(call)) ||
      (call.kind == CallKind::LOCK && is_before_guard(call)) ||
      (role == FileRole::OUTPUT && call.kind == CallKind::APPEND) ||
      (role == FileRole::OUTPUT && call.kind == CallKind::OPEN &&
       call.mode == host::OpenMode::READ)) {
    const bool lost = to_file && (call.kind == CallKind::APPEND ||
                                  call.kind == CallKind::CLOSE);
    Expected want = as_clean(m.clean);
    if (lost) {
      want.status = 3;
      want.err += lines::LOST;
    }
    if (to_file && call.kind == CallKind::APPEND) {
      // The bytes written before the fault, and the first half of the
      // failed write when the system cut it short.
      std::size_t kept = 0;
      for (std::size_t i = 0; i + 1 < f.at; ++i)
        if (trace[i].kind == CallKind::APPEND &&
            role_of(trace[i].path) == FileRole::OUTPUT)
          kept += trace[i].size;
      if (f.mode == FaultMode::SHORT) kept += call.size / 2;
      want.out_text = m.clean.out_text.substr(0, kept);
    }
    return want;
  }

  // Any other fault ends the run: a failed open or check of a file with
  // code 4, the rest with 3. The result lines are those of what completed,
  // then the failure line, on the output once it took lines, else on
  // standard output.
  const int code = is_opening_call(trace, f.at - 1) ? 4 : 3;
  const Progress p = progress_at(m, f.at);
  Ending ending{code, "", board_after_failure(m, f, p), ""};
  if (code == 3) {
    ending.lines = m.after_users[p.users].lines();
    if (p.users < m.alone.size())
      ending.lines += m.alone[p.users][p.phrases].lines();
  }
  if (m.changing_set) {
    std::optional<Ending> changing = changing_set_failure(m, f, ending);
    if (!changing) return as_clean(m.clean);
    ending = *changing;
  }
  const std::string lines = ending.lines + lines::LINE_OF[ending.code];
  Expected want{ending.code, "", lines::MESSAGE_OF[ending.code] + ending.note,
                ending.dat};
  if (!output_in_use(trace, f.at, m.temp_option)) {
    want.out = lines;
    // A "/" file that was opened but not taken into use stays empty, and
    // one whose turn never came is not made.
    want.out_text = "";
    if (role != FileRole::OUTPUT) want.out_file = false;
  } else if (m.temp_option) {
    want.out_file = false;
    want.out_text = "";
  } else {
    want.out_file = true;
    want.out_text = lines;
  }
  return want;
}

class FaultTest : public InBoardTest {
 protected:
  // One run on a fresh board, failing call `fail_at` (0: none).
  Outcome run(const std::vector<std::string>& args, int fail_at = 0,
              FaultMode mode = FaultMode::FAIL,
              host::Locked lock = host::Locked::FAILED,
              host::Read read = host::Read::FAILED,
              const std::string& lock_wait = "") {
    board_.make_standard(USERS);
    if (board_.exists(OUT_NAME)) unlink(board_.path(OUT_NAME).c_str());
    // A journal that a run left (its removal failed) is the next run's.
    for (const char* name : {"DATA/USERFILE.JN$", "DATA/USERFILE.JNL"})
      if (board_.exists(name)) unlink(board_.path(name).c_str());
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
    o.data_entries = board_.entries("DATA");
    o.calls = host.calls();
    o.hit = host.fault_hit();
    return o;
  }

  // Runs the command line without a fault, then with each counted call
  // failing in turn (and each read and write cut short, and each read
  // answering busy), and checks every outcome against the oracle. Adds each
  // fault made to *failed.
  void check_every_fault(const std::vector<std::string>& args,
                         std::set<FaultKind>* failed) {
    check_every_fault(model_of(args), args, failed);
  }
  // The same for a run over the users `first` to `last` of the board
  // (KELPIE_USERS `users`, all of them named), with "*" as the user.
  void check_every_fault_of_set(const std::vector<std::string>& args,
                                const std::string& users, int first, int last,
                                std::set<FaultKind>* failed) {
    Model m = model_of(args, users, first, last);
    users_ = users;
    check_every_fault(m, args, failed);
    users_ = "";
  }

  // A record held by another program until the wait runs out, met by call
  // number `at` of the run without a fault (a try_lock, or a read that the
  // system turns away): the run ends with 3 at that command, the lines
  // before it stand, nothing is changed, and the call was tried `tries`
  // times.
  void check_held_by_another_program(
      const std::vector<std::string>& args, const Outcome& clean, int at,
      int tries, const std::string& lock_wait = "",
      const char* note =
          "USERFILE.DAT: the user's record is locked by another program.\n");

  std::string original_;
  std::string users_;  // KELPIE_USERS of the runs; "" leaves it unset

 private:
  // The model of a run of one user (`users` empty), or of a set run over
  // the users `first` to `last` (KELPIE_USERS `users`).
  Model model_of(const std::vector<std::string>& args,
                 const std::string& users = "", int first = 0, int last = 0);
  // A user's runs of its own after each number of its phrases: `user` (0:
  // the user of `args`) alone, or for a changing set, a set of that user
  // alone.
  void add_alone(Model* m, const std::vector<std::string>& args, int user);
  void check_every_fault(const Model& m, const std::vector<std::string>& args,
                         std::set<FaultKind>* failed);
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

void FaultTest::add_alone(Model* m, const std::vector<std::string>& args,
                          int user) {
  Phrases p = split_phrases(args);
  m->alone.emplace_back();
  m->calls_after_phrases.emplace_back();
  for (std::size_t j = 0; j <= p.phrases.size(); ++j) {
    std::vector<std::string> cut = prefix(p, j);
    if (m->changing_set) {
      users_ = std::to_string(user) + "-" + std::to_string(user);
      cut[0] = "*";
    } else if (user != 0) {
      cut[0] = std::to_string(user);
    }
    m->alone.back().push_back(run(cut));
    users_ = "";
    m->calls_after_phrases.back().push_back(
        phrase_calls(m->alone.back().back().calls));
  }
}

Model FaultTest::model_of(const std::vector<std::string>& args,
                          const std::string& users, int first, int last) {
  Model m;
  users_ = users;
  m.clean = run(args);
  EXPECT_EQ(m.clean.status, 0) << m.clean.lines();
  m.before = original_;
  m.temp_option = args.size() > 1 && args[1][0] == '.';
  Outcome none;  // no user done yet
  none.dat = m.before;
  none.out_file = m.clean.out_file;
  m.after_users = {none};
  m.calls_after_users = {0};
  users_ = "";
  if (users.empty()) {
    add_alone(&m, args, 0);
    return m;
  }
  for (const auto& phrase : split_phrases(args).phrases)
    m.changing_set = m.changing_set || phrase[0][0] == '=' ||
                     phrase[0][0] == '+' || phrase[0][0] == '-';
  for (int d = 1; d <= last - first + 1; ++d) {
    users_ = std::to_string(first) + "-" + std::to_string(first + d - 1);
    m.after_users.push_back(run(args));
    m.calls_after_users.push_back(command_calls(m.after_users.back().calls));
  }
  users_ = "";
  for (int user = first; user <= last; ++user) add_alone(&m, args, user);
  return m;
}

void FaultTest::check_every_fault(const Model& m,
                                  const std::vector<std::string>& args,
                                  std::set<FaultKind>* failed) {
  const std::vector<Call>& trace = m.clean.calls;
  for (std::size_t at = 1; at <= trace.size(); ++at) {
    const Call& call = trace[at - 1];
    bool moves_bytes = call.kind == CallKind::READ_AT ||
                       call.kind == CallKind::WRITE_AT ||
                       call.kind == CallKind::APPEND;
    for (Fault f :
         {Fault{at, FaultMode::FAIL, false}, Fault{at, FaultMode::SHORT, false},
          Fault{at, FaultMode::FAIL, true}}) {
      if (f.mode == FaultMode::SHORT && !moves_bytes) continue;
      if (f.busy && call.kind != CallKind::READ_AT) continue;
      failed->insert({role_of(call.path), call.kind, f.busy});
      Outcome o = run(args, static_cast<int>(at), f.mode, host::Locked::FAILED,
                      f.busy ? host::Read::BUSY : host::Read::FAILED);
      SCOPED_TRACE(::testing::Message()
                   << "call " << at << ": " << call_name(call.kind) << " "
                   << call.path
                   << (f.mode == FaultMode::SHORT ? " (short)" : "")
                   << (f.busy ? " (busy)" : ""));
      ASSERT_TRUE(o.hit);
      // The run is the same as the clean one up to the fault.
      ASSERT_GE(o.calls.size(), at);
      for (std::size_t i = 0; i < at; ++i) {
        ASSERT_EQ(o.calls[i].kind, trace[i].kind) << "call " << i + 1;
        ASSERT_EQ(o.calls[i].path, trace[i].path) << "call " << i + 1;
      }
      EXPECT_FALSE(has_temp_file(o.entries));
      // No journal is left, but one made invalid whose removal failed.
      std::vector<std::string> data = {"USERFILE.DAT", "USERFILE.IDX"};
      if (call.kind == CallKind::REMOVE && call.path == "DATA/USERFILE.JNL")
        data.push_back("USERFILE.JNL");
      EXPECT_EQ(o.data_entries, data);
      expect_outcome(o, expected_outcome(m, f));
      // And so every field holds its old value or its new one.
      EXPECT_EQ(o.dat.size(), m.before.size());
    }
  }
}

void FaultTest::check_held_by_another_program(
    const std::vector<std::string>& args, const Outcome& clean, int at,
    int tries, const std::string& lock_wait, const char* note) {
  const Call& call = clean.calls[static_cast<std::size_t>(at - 1)];
  Outcome held = run(args, at, FaultMode::FROM_THEN_ON, host::Locked::BUSY,
                     host::Read::BUSY, lock_wait);
  EXPECT_EQ(held.status, 3);
  // The guard is taken before the first phrase, a record at its change.
  std::string show_line = clean.out.substr(0, clean.out.find('\n') + 1);
  EXPECT_EQ(held.out, (is_guard(call) ? "" : show_line) + IO_LINE);
  EXPECT_EQ(held.err, std::string(IO_MESSAGE) + note);
  EXPECT_EQ(held.dat, original_);
  int made = 0;
  for (const Call& c : held.calls)
    made += c.kind == call.kind && c.pos == call.pos ? 1 : 0;
  EXPECT_EQ(made, tries);
}

// Runs over a set of users, each with every fault: a failure after the
// checks ends a report at its user, and leaves a changing set run's users
// all changed or none. Each user's record is locked once and given up
// before the next user.
TEST_F(FaultTest, EveryFailedCallOfASetRunEndsItAsDesigned) {
  std::set<FaultKind> failed;
  check_every_fault_of_set({"*", "/OUT.TXT", ":0", "+18", "1", "=1", "Zed"},
                           "2-4", 2, 4, &failed);
  check_every_fault_of_set({"*", ":0", "-23", "AB", ":23"}, "*", 1, USERS,
                           &failed);
  check_every_fault_of_set({"*", ".", "=10", "7", ":10"}, "*2-3", 2, 3,
                           &failed);
  // A report: no lock, and the lines of each user that completed.
  check_every_fault_of_set({"*", "/OUT.TXT", ":0", ":1", ":15"}, "1-3", 1, 3,
                           &failed);
  for (CallKind kind : {CallKind::LOCK, CallKind::UNLOCK, CallKind::WRITE_AT,
                        CallKind::READ_AT, CallKind::SYNC})
    EXPECT_TRUE(failed.count({FileRole::DATA, kind}))
        << call_name(kind) << " on USERFILE.DAT never failed";
  EXPECT_TRUE(failed.count({FileRole::INDEX, CallKind::READ_AT}));
  for (CallKind kind :
       {CallKind::OPEN, CallKind::WRITE_AT, CallKind::SYNC, CallKind::CLOSE,
        CallKind::RENAME, CallKind::SYNC_FOLDER, CallKind::READ_AT,
        CallKind::REMOVE})
    EXPECT_TRUE(failed.count({FileRole::JOURNAL, kind}))
        << call_name(kind) << " on the journal never failed";

  users_ = "*";
  const Outcome clean = run({"*", "+18", "1"});
  int locks = 0, unlocks = 0;
  for (const Call& c : clean.calls) {
    if (is_guard(c)) continue;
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

// The lock on the user's record, and the guard of the board's changes:
// where the file system has no locks the run goes on without one; a lock
// held by another program is waited for, and when it stays held the change
// is not made. The guard is taken before the first phrase, by a run of one
// user and by a changing set run alike, and given up at the end.
TEST_F(FaultTest, TheRecordLockAndEachErrorItCanMeet) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string users;
  } cases[] = {
      {"one user", {"2", ":15", "+18", "1", "=1", "Bo"}, ""},
      {"a set", {"*", ":15", "+18", "1", "=1", "Bo"}, "2-3"},
  };
  const char* const guard_held =
      "Another run is changing this board's users.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    users_ = c.users;
    const Outcome clean = run(c.args);
    ASSERT_EQ(clean.status, 0);
    int guard_at = 0, lock_at = 0, released_at = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
      const Call& call = clean.calls[i];
      if (is_guard(call) && call.pos < GUARD_POS - 1) {
        // The tries before a set run's first record lock.
        EXPECT_FALSE(c.users.empty());
        EXPECT_EQ(lock_at, 0);
      } else if (is_guard(call) && call.pos == GUARD_POS - 1) {
        // The byte before the guard, for a set run: locked just before the
        // guard, given up just after it.
        EXPECT_FALSE(c.users.empty());
        EXPECT_EQ(clean.calls[call.kind == CallKind::LOCK ? i + 1 : i - 1].pos,
                  GUARD_POS);
      } else if (is_guard(call)) {
        EXPECT_EQ(call.kind == CallKind::LOCK ? guard_at : released_at, 0)
            << "the guard is taken and given up once per run";
        (call.kind == CallKind::LOCK ? guard_at : released_at) =
            static_cast<int>(i + 1);
      } else if (call.kind == CallKind::LOCK && lock_at == 0) {
        lock_at = static_cast<int>(i + 1);
        EXPECT_EQ(call.pos, board::USER_RECORD);  // user 2's record
      }
    }
    ASSERT_GT(guard_at, 0);
    ASSERT_GT(lock_at, guard_at);
    ASSERT_EQ(released_at, static_cast<int>(clean.calls.size()) - 1);
    for (int at : {guard_at, lock_at})
      for (host::Locked answer : {host::Locked::NO_LOCKS, host::Locked::BUSY}) {
        SCOPED_TRACE(static_cast<int>(answer));
        Outcome o = run(c.args, at, FaultMode::FAIL, answer);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, clean.out);
        EXPECT_EQ(o.err, clean.err);
        EXPECT_EQ(o.dat, clean.dat);
      }
    // Held by another program until the wait runs out (ten seconds of
    // tries, 10 ms apart): the change is not made, and no phrase has run.
    check_held_by_another_program(c.args, clean, guard_at, 1001, "",
                                  guard_held);
    if (c.users.empty()) {
      // The show before the record's lock stands.
      check_held_by_another_program(c.args, clean, lock_at, 1001);
    }
  }
  users_ = "";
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
  ASSERT_EQ(read.pos, board::USER_RECORD);  // user 2's name

  // Ten seconds of tries, 10 ms apart, as a lock's.
  check_held_by_another_program(args, clean, last_read, 1001);

  // KELPIE_LOCK_WAIT in seconds and their fractions, as for the lock; an
  // unreadable value waits ten seconds, which a show-only run does not say.
  struct Case {
    const char* value;
    int tries;
  };
  for (Case c : {Case{"0", 1}, Case{"0.05", 6}, Case{"x", 1001}}) {
    SCOPED_TRACE(c.value);
    check_held_by_another_program(args, clean, last_read, c.tries, c.value);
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
