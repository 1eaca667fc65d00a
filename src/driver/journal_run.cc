#include "driver/journal_run.h"

#include <string>

#include "board/user_record.h"
#include "run_notes.h"

namespace kelpie {
namespace {

// Appends the decimal digits of n.
void append_number(std::string* text, std::uint32_t n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) *text += digits[--count];
}

// Undoes the journal that an earlier run left, and says what became of it
// in the run's undo note. False when the undo failed.
bool undo_found(Run& run, const RecordWait& wait) {
  UndoResult undo = undo_journal(run.host, run.journal.paths,
                                 run.board.data_file, run.record_locks, wait,
                                 Run::journal_block, sizeof Run::journal_block);
  std::string& note = run.undo_note;
  switch (undo.undone) {
    case Undone::UNDONE:
      // "An interrupted change of N users was undone.", and the fields
      // left on the same line.
      note += notes::UNDONE_BEFORE;
      append_number(&note, undo.users);
      note += notes::UNDONE_AFTER;
      if (undo.left != 0) {
        note += ' ';
        append_number(&note, undo.left);
        note += notes::LEFT_AFTER;
      }
      note += '\n';
      return true;
    case Undone::DELETED:
      return true;
    case Undone::KEPT_ASIDE:
      note += notes::JOURNAL_KEPT_ASIDE;
      return true;
    case Undone::FAILED:
      break;
  }
  return false;
}

}  // namespace

std::string record_outside_note(std::int16_t user) {
  std::string note = "User ";
  append_number(&note, static_cast<std::uint32_t>(user));
  return note + notes::RECORD_OUTSIDE;
}

void look_for_journal_of(Run& run, const RecordWait& wait, Looking why) {
  run.journal.paths = journal_paths(run.board.data_path);
  switch (
      look_for_journal(run.host, run.journal.paths, run.streams, &run.board)) {
    case JournalFound::NONE:
      return;
    case JournalFound::UNREADABLE:  // a board file that cannot be opened
      fail(RC_NO_FILES);
    case JournalFound::NOT_OURS:
      // A shell's "> USERFILE.JNL", or another program's file: never
      // touched. A set run cannot keep its journal while it is there.
      if (why == Looking::TO_CHANGE_A_SET)
        fail(RC_NO_FILES, notes::NOT_OUR_JOURNAL);
      return;
    case JournalFound::OURS:
      break;
  }
  const host::File& data = run.board.data_file;
  host::Locked guard = host::Locked::LOCKED;  // a changing run holds it
  if (why == Looking::TO_SHOW) {
    // Its run may still be live (it holds the guard), or the board cannot
    // take the undo: the journal stays for a run that may write.
    guard = run.board.data_read_only ? host::Locked::FAILED : try_guard(data);
    if (guard == host::Locked::BUSY) return;
  }
  const bool undone = guard != host::Locked::FAILED && undo_found(run, wait);
  if (why == Looking::TO_SHOW && guard == host::Locked::LOCKED)
    release_guard(data);
  if (undone) return;
  if (why != Looking::TO_SHOW) fail(RC_IO, notes::INTERRUPTED_CHANGE);
  run.undo_note += notes::INTERRUPTED_CHANGE;
}

JournalWriter begin_journal(Run& run, std::int32_t wait_ms) {
  JournalRun& journal = run.journal;
  journal.wait_ms = wait_ms;
  // One that an earlier run left was never renamed: nothing was written
  // under it. Where none is there, the remove fails, which changes nothing.
  run.host.remove(journal.paths.fresh);
  if (host::open_file(run.host, journal.paths.fresh,
                      host::OpenMode::CREATE_NEW_FILE,
                      &journal.file) != host::Opened::OPENED)
    fail(RC_IO, notes::JOURNAL_NOT_WRITTEN);
  journal.stage = JournalRun::WRITING;
  JournalWriter writer(journal.file, Run::journal_block,
                       sizeof Run::journal_block);
  writer.begin(run.board.data_info.size);
  return writer;
}

void make_journal_whole(Run& run, JournalWriter& writer) {
  JournalRun& journal = run.journal;
  writer.finish();
  // Its bytes are synced already. Renamed closed, and opened again after:
  // Windows renames no file that the run holds open (the C runtime's opens
  // do not share deletion), and DOS promises nothing of what an open handle
  // of a renamed file does.
  journal.file.close();
  if (!run.host.rename(journal.paths.fresh, journal.paths.whole))
    fail(RC_IO, notes::JOURNAL_NOT_WRITTEN);
  journal.stage = JournalRun::WHOLE;
  journal.length = writer.length();
  journal.check = writer.check();
  journal.own.reached = journal::HEADER_SIZE;  // no entry yet
  journal.stop_note = notes::RUN_STOPPED;
  if (!run.host.sync_folder(journal.paths.folder) ||
      host::open_file(run.host, journal.paths.whole, host::OpenMode::UPDATE,
                      &journal.file) != host::Opened::OPENED)
    fail(RC_IO);
}

void end_journal(Run& run) {
  JournalRun& journal = run.journal;
  if (!run.host.sync(run.board.data_file.handle())) fail(RC_IO);
  journal.check_written = true;
  if (!write_check(journal.file, journal.length,
                   journal::invalidated(journal.check)))
    fail(RC_IO);
  journal.stage = JournalRun::ENDED;
  // Invalid now: a delete or a folder sync that fails leaves a journal that
  // the next run deletes, and the lock goes with the file.
  journal.file.close();
  run.host.remove(journal.paths.whole);
  run.host.sync_folder(journal.paths.folder);
  if (run.guarded) release_guard(run.board.data_file);
}

void settle_journal(Run& run, ResultCode code) {
  JournalRun& journal = run.journal;
  switch (journal.stage) {
    case JournalRun::NONE:
    case JournalRun::ENDED:
      return;
    case JournalRun::WRITING:
      journal.file.close();
      run.host.remove(journal.paths.fresh);
      journal.stage = JournalRun::NONE;
      return;
    case JournalRun::WHOLE:
      break;
  }
  if (code == RC_OK) return;  // a run ends only once its journal is
  journal.stage = JournalRun::ENDED;
  run.change_note = notes::INTERRUPTED_CHANGE;
  // Whole when the run renamed it; the run may have begun to make it
  // invalid, so the right check value goes back first.
  if (journal.check_written &&
      !write_check(journal.file, journal.length, journal.check))
    return;
  journal.file.close();  // the undo opens it again
  switch (undo_journal(run.host, journal.paths, run.board.data_file,
                       run.record_locks, RecordWait{journal.wait_ms, nullptr},
                       Run::journal_block, sizeof Run::journal_block,
                       journal.own)
              .undone) {
    case Undone::UNDONE:
      run.change_note = journal.stop_note;
      break;
    case Undone::KEPT_ASIDE:  // another program changed the file's size
      run.change_note = notes::JOURNAL_KEPT_ASIDE;
      break;
    case Undone::DELETED:  // cannot be: the journal is whole
    case Undone::FAILED:
      break;
  }
}

}  // namespace kelpie
