#include "driver/run.h"

#include <cstring>
#include <optional>
#include <string>

#include "board/record_layout.h"
#include "board/user_index.h"
#include "board/user_record.h"
#include "board/user_set.h"
#include "driver/finish.h"
#include "driver/journal_run.h"
#include "driver/progress.h"
#include "driver/result_lines.h"
#include "fields/arithmetic.h"
#include "fields/command.h"
#include "fields/show.h"
#include "fields/value_text.h"
#include "host/paths.h"
#include "run_notes.h"

namespace kelpie {

char Run::name_scan[NAME_SCAN_RECORDS * INDEX_RECORD_SIZE];
unsigned char Run::journal_block[JOURNAL_BLOCK_SIZE];
unsigned char Run::record_block[RECORD_BLOCK_BYTES];

namespace {

// Refuses an output name that does not exist as written but names a board
// file when matched as the board's own names are (case-blind, folder by
// folder): it must not make a second file beside the board's that differs
// only in case, which later runs would take for the board's. A match that
// cannot be opened, or whose identity the system cannot tell, is none of
// the board's files, which were all opened and told.
void refuse_board_file_in_another_case(Run& run, const char* name) {
  host::File match;
  host::FileInfo info;
  switch (host::open_ignoring_case(run.host, "", name, host::OpenMode::READ,
                                   &match)) {
    case host::OpenResult::OPENED:
      if (run.host.info(match.handle(), &info) && run.board.is_board_file(info))
        fail(RC_NO_FILES);
      break;
    case host::OpenResult::MISSING:
    case host::OpenResult::REFUSED:
    case host::OpenResult::READ_ONLY:  // only an update's answer
      break;
    case host::OpenResult::UNSEARCHABLE:
      fail(RC_NO_FILES);  // the match cannot be told
  }
}

// Where the command phrases begin, by the second argument: 3 after an
// output option ("/" or "."), else 2.
int first_phrase_at(const char* second) {
  return second[0] == '/' || second[0] == '.' ? 3 : 2;
}

// Opens the output named by the "/" or "." option at position 2, if there is
// one, and returns the index of the first command phrase.
int select_output(Run& run, const char* option) {
  int first = first_phrase_at(option);
  if (first == 2) return first;
  if (option[0] == '/') {
    // Named like a board file, in any folder: no identity can show that two
    // drive letters or two mounts reach one folder.
    std::string name;
    if (!run.host.opened_name(option + 1, &name) || named_like_board_file(name))
      fail(RC_NO_FILES);
    switch (run.host.entry(option + 1)) {
      case host::Entry::EXISTS:
        break;  // known below by its identity
      case host::Entry::MISSING:
        refuse_board_file_in_another_case(run, option + 1);
        break;
      case host::Entry::REFUSED:
        fail(RC_NO_FILES);
    }
    // The file is emptied only once it is known not to be one of the board's
    // files under another name: one typo must not destroy the board.
    host::FileInfo info;
    if (host::open_file(run.host, option + 1, host::OpenMode::CREATE,
                        &run.option_file) != host::Opened::OPENED ||
        !run.host.info(run.option_file.handle(), &info) ||
        run.board.is_board_file(info) ||
        (info.regular && !run.host.truncate(run.option_file.handle()))) {
      run.option_file.close();
      fail(RC_NO_FILES);
    }
  } else {
    if (host::create_temp_file(run.host, &run.option_file, &run.temp_name) !=
        host::Opened::OPENED)
      fail(RC_NO_FILES);
    run.discarding = true;
  }
  run.option_out.emplace(run.host, run.option_file.handle());
  return first;
}

// How long a change, or a show that the system keeps from reading, waits
// for a record that another program has locked, in milliseconds:
// KELPIE_LOCK_WAIT seconds, written as digits, a fraction or both ("2",
// "0.5", ".5", "2."), at most 1000000; 10 seconds when it is unset or
// empty. Any other text (a sign, blanks, an exponent) also gives 10
// seconds, and `unreadable` is set so that the run can say so. Fraction
// digits after the third are not looked at.
std::int32_t lock_wait_ms(host::Host& host, bool* unreadable) {
  constexpr std::int32_t DEFAULT_WAIT = 10, LONGEST_WAIT = 1000000;
  const char* p = host.env("KELPIE_LOCK_WAIT");
  if (p == nullptr || *p == '\0') return DEFAULT_WAIT * 1000;
  std::int32_t seconds = 0, ms = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    digits = true;
    if (seconds <= LONGEST_WAIT) seconds = seconds * 10 + (*p - '0');
  }
  if (*p == '.') {
    int place = 100;
    for (++p; *p >= '0' && *p <= '9'; ++p, place /= 10) {
      digits = true;
      ms += (*p - '0') * place;
    }
  }
  if (!digits || *p != '\0') {
    *unreadable = true;
    return DEFAULT_WAIT * 1000;
  }
  return seconds >= LONGEST_WAIT ? LONGEST_WAIT * 1000 : seconds * 1000 + ms;
}

// An argument of the command line in the board's code page. One that holds
// a character the code page lacks fails its role with `lacking`: as a user
// name it matches no user, as a value text it refuses its command.
std::string board_text(host::Host& host, const char* argument,
                       ResultCode lacking) {
  std::string text;
  switch (host.to_board(argument, &text)) {
    case host::Encoded::AS_IS:
      return argument;
    case host::Encoded::CONVERTED:
      return text;
    case host::Encoded::LACKING:
      break;
  }
  fail(lacking);
}

// The text of a value line. A text field's bytes are in the board's code
// page: they are converted for the caller last, once value_text_of has made
// every other change to the text.
std::string shown_value(host::Host& host, FieldType type,
                        const FieldValue& value) {
  std::string text = value_text_of(type, value);
  if (type_row(type).code_page_text) host.from_board(&text);
  return text;
}

// How a record that another program holds is waited for, by the lock and
// by a read that the system turns away.
struct LockWait {
  bool unreadable = false;  // KELPIE_LOCK_WAIT is not a number of seconds
  RecordWait record;        // how long, and what it asks between tries
};

LockWait lock_wait(host::Host& host, WaitWatch* watch) {
  LockWait wait;
  wait.record.ms = lock_wait_ms(host, &wait.unreadable);
  wait.record.watch = watch;
  return wait;
}

// The value that a change phrase, with its value text, gives a field that
// holds `current` (which a set does not read).
FieldValue changed_value(Run& run, const Command& command,
                         const char* value_text, const FieldValue& current) {
  const FieldType type = FIELD_TABLE[command.index].type;
  FieldValue operand = convert_value_text(
      type, board_text(run.host, value_text, RC_SYNTAX).c_str());
  if (command.op == OP_SET) return value_to_set(type, operand);
  FieldValue work = current;
  change_field(command.op, type, work, operand);
  return work;
}

// A change of a changing set run, as its journal recorded it: the field
// must still hold the bytes before, else another program changed it since
// the journal was written, and the run stops (and is undone).
void make_journalled_change(Run& run, std::int16_t user, int index,
                            JournalEntries& entries, const RecordWait& wait) {
  const host::File& data = run.board.data_file;
  journal::Entry entry;
  const auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  // The same field (fields tile the record): the same width.
  if (entries.next(&entry) != JournalEntries::ENTRY ||
      entry.pos != static_cast<std::uint32_t>(record_pos(user, index)))
    fail(RC_IO);
  FieldValue field = read_field(data, user, index, wait);
  if (std::memcmp(field.bytes, entry.before, width) != 0) {
    run.journal.stop_note = notes::CHANGED_BY_ANOTHER;
    fail(RC_IO);
  }
  std::memcpy(field.bytes, entry.after, width);
  // Until the write returns, the field may hold part of it.
  run.journal.own.reached = run.journal.own.torn_at = entries.at();
  overwrite_field(data, user, index, field);  // read whole, under the lock
  run.journal.own.torn_at = 0;
}

// Runs the phrases argv[first] to argv[argc - 1] in order against the user.
// Each phrase is parsed when its turn comes, so the phrases before a failing
// one keep their effect. Every access reads or writes only the field's own
// bytes, and nothing is kept between commands. With `entries`, the changes
// are those of a changing set run's journal, read in turn. A break asked
// before a command ends the run there, so the command in progress runs to
// its end (or to a wait, which a break cuts short before anything is
// written). Answers whether the user's record was locked (by its first
// change, where the system has locks).
bool run_commands(Run& run, int argc, char** argv, int first, std::int16_t user,
                  const LockWait& wait, JournalEntries* entries = nullptr) {
  OutStream& out = run.result_out();
  const host::File& data = run.board.data_file;
  bool locked = false;  // the user's record, from the first change on
  bool lock_taken = false;
  const RecordWait& record_wait = wait.record;
  const bool wait_unreadable = wait.unreadable;
  for (int i = first; i < argc; ++i) {
    act_on_break(run);
    Command command = parse_command(argv[i]);
    switch (command.op) {
      case OP_USER_NUMBER:
        write_value_line(out, user);
        break;
      case OP_SHOW:
        write_value_line(
            out,
            shown_value(run.host, FIELD_TABLE[command.index].type,
                        read_field(data, user, command.index, record_wait)));
        break;
      case OP_SET:
      case OP_ADD:
      case OP_SUB: {
        if (++i >= argc) fail(RC_SYNTAX);  // the value argument is missing
        if (!locked) {
          // Only a run that changes the record says that its setting
          // could not be read.
          run.lock_wait_unreadable = wait_unreadable;
          // A set's locks are given up user by user.
          lock_taken = entries != nullptr
                           ? run.record_locks.lock_user(user, record_wait)
                           : lock_user_record(data, user, record_wait);
          locked = true;
          if (lock_taken) run.journal.own.locked_user = user;
        }
        if (entries != nullptr) {
          make_journalled_change(run, user, command.index, *entries,
                                 record_wait);
        } else {
          // A set reads nothing: its value is its own.
          FieldValue current;
          if (command.op != OP_SET)
            current = read_field(data, user, command.index, record_wait);
          write_field(data, user, command.index,
                      changed_value(run, command, argv[i], current));
        }
        write_confirmation(out, command.index + 1);
        break;
      }
    }
  }
  return lock_taken;
}

// The check and journal pass of a changing set run over one user: for each
// change phrase, the field's bytes before and after, as run_commands would
// make the change, in the order of the writes. Each field is read once; a
// field written again starts from the bytes after of its entry before. A
// field that does not lie wholly inside USERFILE.DAT (`data_size` bytes)
// ends the run before any write, and so does a break asked before a user.
// Its fields' values live in its own frame, which no other step of a run
// has beneath it: on DOS the stack is a few KiB.
[[gnu::noinline]] void journal_user(Run& run, int argc, char** argv, int first,
                                    std::int16_t user, JournalSize data_size,
                                    const RecordWait& wait,
                                    RecordBlocks& records,
                                    JournalWriter& writer) {
  act_on_break(run);  // before any write: nothing is changed
  JournalSize entry_of[FIELD_COUNT] = {};  // a field's last entry, once written
  for (int i = first; i < argc; ++i) {
    Command command = parse_command(argv[i]);
    if (!writes_field(command.op)) continue;
    ++i;  // the value, there: the phrases were checked
    const int width = FIELD_TABLE[command.index].size;
    const auto pos = static_cast<JournalSize>(record_pos(user, command.index));
    if (pos + width > data_size) fail(RC_IO, record_outside_note(user));
    JournalSize& last = entry_of[command.index];
    FieldValue current;
    if (last != 0)
      writer.after_of(last, width, current.bytes);
    else if constexpr (RECORD_BLOCK_RECORDS > 1)
      records.read(user, command.index, wait, &current);
    else  // a build that reads no block: no code for one
      read_field_into(run.board.data_file, user, command.index, wait, &current);
    FieldValue after = changed_value(run, command, argv[i], current);
    last = writer.add(
        journal::Entry{pos, width, last == 0, current.bytes, after.bytes});
  }
  writer.end_user();
}

// The set of users that the run covers, when it covers more than one: only
// a user argument of exactly "*", with no quote on the command line, asks
// the environment for it, so that no name a caller typed, and no quoted
// one a door passes on, can widen a change to other users. The set comes
// from KELPIE_USERS; with it unset or empty, "*" is a name like any other.
std::optional<UserSet> asked_user_set(host::Host& host, const char* uid) {
  if (std::strcmp(uid, "*") != 0 || !host.first_argument_bare())
    return std::nullopt;
  const char* text = host.env("KELPIE_USERS");
  if (text == nullptr || *text == '\0') return std::nullopt;
  UserSet set;
  if (!parse_user_set(text, &set)) fail(RC_USAGE, notes::USER_SET_UNREADABLE);
  return set;
}

// Checks every phrase and value text of the command line as run_commands
// reads them, without running one: a run over a set of users changes no
// user unless all of them can run.
void check_phrases(Run& run, int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    switch (parse_command(argv[i]).op) {
      case OP_USER_NUMBER:
      case OP_SHOW:
        break;
      case OP_SET:
      case OP_ADD:
      case OP_SUB:
        if (++i >= argc) fail(RC_SYNTAX);
        board_text(run.host, argv[i], RC_SYNTAX);
        break;
    }
  }
}

// Runs the phrases for each user of the set in turn, each with the result
// lines of a run of its own. Each user's record is locked for its phrases
// only and given up before the next user, so that the run holds one lock
// at a time. A set run that only shows ends at a failure: the users before
// it have had their lines. A changing set run changes every user or none:
// it holds the guard to its end, checks every member and writes the
// journal of its writes first (journal_run.h), makes them user by user,
// and undoes them all when one fails. A terminal that watches the run sees
// how many users have run.
void run_set(Run& run, int argc, char** argv, int first, const UserSet& set,
             bool changing, const LockWait& wait) {
  const host::File& index = run.board.index_file;
  UserRange range = check_user_set(index, run.board.index_info.size, set,
                                   Run::name_scan, sizeof Run::name_scan);
  check_phrases(run, argc, argv, first);
  Progress progress(run.host, run.std_err, run.result_out(), range.members);
  if (changing) {
    run.lock_wait_unreadable = wait.unreadable;
    run.guarded = take_guard(run.board.data_file, wait.record, true);
    look_for_journal_of(run, wait.record, Looking::TO_CHANGE_A_SET);
    const JournalSize data_size = reach(run.board.data_info.size);
    JournalWriter writer = begin_journal(run, wait.record.ms);
    // Only records wholly inside the file are read ahead.
    const int in_file = static_cast<int>(data_size / USER_RECORD_SIZE);
    RecordBlocks records(run.board.data_file, Run::record_block,
                         RECORD_BLOCK_RECORDS,
                         range.last < in_file ? range.last : in_file);
    SetMembers members(index, range, Run::name_scan, sizeof Run::name_scan);
    for (std::int16_t user; members.next(&user);)
      journal_user(run, argc, argv, first, user, data_size, wait.record,
                   records, writer);
    make_journal_whole(run, writer);
  }
  // A report's entries are none.
  JournalEntries entries(run.journal.file,
                         changing ? run.journal.length - journal::FOOTER_SIZE
                                  : journal::HEADER_SIZE,
                         Run::journal_block, sizeof Run::journal_block);
  int done = 0;
  SetMembers members(index, range, Run::name_scan, sizeof Run::name_scan);
  for (std::int16_t user; members.next(&user);) {
    if (run_commands(run, argc, argv, first, user, wait,
                     changing ? &entries : nullptr)) {
      if (!run.record_locks.unlock(user)) fail(RC_IO);
      run.journal.own.locked_user = 0;
    }
    progress.users_done(++done);
  }
  run.board.index_file.close();
  if (changing) end_journal(run);
}

// Whether the run asks for a change: an argument from the first command
// phrase on whose first byte names an operation that writes a field ("=0"
// included, which takes no value and shows the user's number). A run that
// asks for none needs no write access to USERFILE.DAT. Every argument is
// read by its first byte alone, so this never fails: it is asked before the
// board's files are opened, whose absence must end the run first.
bool asks_for_change(int argc, char** argv) {
  for (int i = first_phrase_at(argv[2]); i < argc; ++i) {
    std::optional<Operation> op = named_operation(argv[i][0]);
    if (op && writes_field(*op)) return true;
  }
  return false;
}

void run_steps(Run& run, int argc, char** argv) {
  run.prog_name = argc > 0 ? argv[0] : "";
  // A standard stream that is one of the board's files (">> USERFILE.DAT")
  // must never be written to: each board file is compared with both, and a
  // stream named like one gets no byte, not even the usage screen, and is
  // refused before any board file is looked for.
  take_standard_streams(run.host, &run.streams);
  if (argc < 3 || std::strcmp(argv[1], "-?") == 0 ||
      std::strcmp(argv[1], "/?") == 0)  // DOS's own way to ask
    fail(RC_USAGE);
  if (!run.host.choose_code_page()) run.std_err.write(notes::CODE_PAGE_UNKNOWN);
  std::optional<UserSet> set = asked_user_set(run.host, argv[1]);
  // Asked before the first open, while the streams are as the caller left
  // them.
  run.std_out_open_at_start = run.host.open_at_start(run.host.std_output());
  if (run.streams.out_named || run.streams.err_named) fail(RC_NO_FILES);
  const bool changing = asks_for_change(argc, argv);
  open_board_files(run.host, run.streams, !changing, &run.board);
  BreakWatch watch(run);
  const LockWait wait = lock_wait(run.host, &watch);
  if (!changing) look_for_journal_of(run, wait.record, Looking::TO_SHOW);
  int first = select_output(run, argv[2]);
  if (set) {
    run_set(run, argc, argv, first, *set, changing, wait);
    return;
  }
  std::string name = board_text(run.host, argv[1], RC_NO_USER);
  std::int16_t user =
      resolve_user(run.board.index_file, run.board.index_info.size,
                   name.c_str(), Run::name_scan, sizeof Run::name_scan);
  run.board.index_file.close();  // the lookup is its last use
  if (!changing) {
    run_commands(run, argc, argv, first, user, wait);
    return;
  }
  // A change of one user waits while a set run changes the board, and
  // holds the guard for its phrases.
  run.lock_wait_unreadable = wait.unreadable;
  run.guarded = take_guard(run.board.data_file, wait.record, false);
  look_for_journal_of(run, wait.record, Looking::TO_CHANGE);
  run_commands(run, argc, argv, first, user, wait);
  if (run.guarded) release_guard(run.board.data_file);
}

}  // namespace

int run_main(int argc, char** argv, host::Host& host) {
  Run run(host);
  return run_to_finish(run, run_steps, argc, argv);
}

}  // namespace kelpie
