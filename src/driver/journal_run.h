// The driver's side of the journal (board/journal.h): a run that finds one
// that an earlier run left, and the steps of a changing set run around its
// writes, from the journal's making to its deletion; and what finish does
// with the journal of a run that fails.
//
// A changing set run holds the guard, then: looks for a journal and undoes
// it (look_for_journal_of); goes through the members once, working out
// each write into a new USERFILE.JN$ (begin_journal, and run.cc's
// journal_user); syncs it and renames it USERFILE.JNL, which is then always
// whole (make_journal_whole); makes the writes user by user, each field
// checked to hold its bytes before (run.cc); syncs USERFILE.DAT, makes the
// journal invalid and deletes it (end_journal). A failure before the rename
// changes nothing and deletes USERFILE.JN$; one from the rename to the
// invalidation undoes the run at once (settle_journal).

#ifndef KELPIE_DRIVER_JOURNAL_RUN_H_
#define KELPIE_DRIVER_JOURNAL_RUN_H_

#include <cstdint>
#include <string>

#include "board/journal.h"
#include "driver/run.h"
#include "result_code.h"

namespace kelpie {

// Why a run looks for a journal that an earlier run left.
enum class Looking {
  TO_SHOW,          // once USERFILE.DAT is open
  TO_CHANGE,        // a run of one user, once it holds the guard
  TO_CHANGE_A_SET,  // a set run, once it holds the guard
};

// Looks for USERFILE.JNL and undoes a journal found there, or fails
// (RC_IO) when that undo fails. An entry that cannot be opened fails the
// run as a board file does (RC_NO_FILES), and so does, for a set run, one
// that is not the journal. A run that shows undoes a journal only where
// the guard is free (its run was interrupted): where a live run holds the
// guard, or the board is open for reading only, the journal stays, and a
// show goes on (saying so, on a board it cannot undo).
void look_for_journal_of(Run& run, const RecordWait& wait, Looking why);

// "User N's record lies outside USERFILE.DAT; no user was changed.": the
// check pass met a member whose record USERFILE.DAT does not hold.
std::string record_outside_note(std::int16_t user);

// Deletes a USERFILE.JN$ that an earlier run left, makes a new one and
// begins its journal. `wait_ms` is how long an undo of the run waits for
// another program's lock.
JournalWriter begin_journal(Run& run, std::int32_t wait_ms);

// Finishes and syncs the journal, renames it USERFILE.JNL and syncs the
// folder, and opens it again to read it as the writes are made.
void make_journal_whole(Run& run, JournalWriter& writer);

// Once every write is made: syncs USERFILE.DAT, makes the journal invalid,
// deletes it, and gives up the guard.
void end_journal(Run& run);

// For finish, before it writes a line: a journal being written is deleted;
// a whole one, after a failure, is undone, and the run's change note says
// whether that worked.
void settle_journal(Run& run, ResultCode code);

}  // namespace kelpie

#endif  // KELPIE_DRIVER_JOURNAL_RUN_H_
