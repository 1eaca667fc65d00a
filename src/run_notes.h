// The notes that a run writes on standard error besides its result lines:
// why a board file or a record could not be reached, a setting of the
// environment that could not be read, result lines that were lost. Each is
// a whole line, or the part of one that follows a name the run met (a
// folder, a variable). They are written where their cause is met, in the
// board layer or the driver, and the texts stand here together, in a leaf
// that includes nothing of the program's own, so that every layer may use
// it. The lines meant for the caller to read, and each result code's own
// message, are driver/result_lines.h's.

#ifndef KELPIE_RUN_NOTES_H_
#define KELPIE_RUN_NOTES_H_

namespace kelpie::notes {

// After the folder as PATH names it: SYSPATHS.CFG cannot be looked for in
// a folder that this user may not search, and the search stops there.
inline constexpr const char PATH_FOLDER_UNSEARCHABLE[] =
    ": this folder on PATH cannot be searched.\n";
// After the name of the KELPIE_DRIVE_ variable that the board's data
// folder needs.
inline constexpr const char VARIABLE_NOT_SET[] = " is not set.\n";
// A change asked of a USERFILE.DAT that this run may only read (a
// read-only medium, share or file), after code 4's own message.
inline constexpr const char DATA_FILE_READ_ONLY[] =
    "USERFILE.DAT is read-only here: a change needs write access.\n";
// The wait for another program's lock on the user's record ran out.
inline constexpr const char RECORD_LOCKED[] =
    "USERFILE.DAT: the user's record is locked by another program.\n";
// At the end of a run that changed a record with KELPIE_LOCK_WAIT unreadable.
inline constexpr const char LOCK_WAIT_UNREADABLE[] =
    "KELPIE_LOCK_WAIT: not a number of seconds; waiting 10.\n";
// Result lines meant for the caller could not all be written.
inline constexpr const char LINES_LOST[] =
    "Some result lines could not be written.\n";
// KELPIE_CODEPAGE names no code page that the build knows.
inline constexpr const char CODE_PAGE_UNKNOWN[] =
    "KELPIE_CODEPAGE: unknown code page; using 437.\n";
// The refusal of a "*" run whose KELPIE_USERS is neither "*" nor a range.
inline constexpr const char USER_SET_UNREADABLE[] =
    "KELPIE_USERS: not * or N-M; nothing was done.\n";

// A run that changes users found another one holding the guard of the
// board after KELPIE_LOCK_WAIT.
inline constexpr const char GUARD_HELD[] =
    "Another run is changing this board's users.\n";
// After "User N": a member of a changing set run lies outside USERFILE.DAT.
inline constexpr const char RECORD_OUTSIDE[] =
    "'s record lies outside USERFILE.DAT; no user was changed.\n";
// The journal of a changing set run could not be made whole.
inline constexpr const char JOURNAL_NOT_WRITTEN[] =
    "The journal USERFILE.JNL could not be written; no user was changed.\n";
// A field no longer held the bytes that the journal recorded before it.
inline constexpr const char CHANGED_BY_ANOTHER[] =
    "USERFILE.DAT was changed by another program during this run; no user "
    "was changed.\n";
// A changing set run failed after its journal was whole, and was undone.
inline constexpr const char RUN_STOPPED[] =
    "The run was stopped; no user was changed.\n";
// A journal that could not be undone is left for the next run.
inline constexpr const char INTERRUPTED_CHANGE[] =
    "USERFILE.DAT holds an interrupted change; a run that may write it will "
    "undo it.\n";
// A USERFILE.JNL without the journal's mark, which no run touches.
inline constexpr const char NOT_OUR_JOURNAL[] =
    "USERFILE.JNL is not this program's journal; move it away.\n";
// A journal whose board changed size by other than added users.
inline constexpr const char JOURNAL_KEPT_ASIDE[] =
    "USERFILE.DAT changed size since an interrupted change; nothing was "
    "undone and its journal was kept as USERFILE.JNX.\n";
// "An interrupted change of N users was undone.", and when fields that
// changed since were left, " K fields changed since were left as they
// were." on the same line.
inline constexpr const char UNDONE_BEFORE[] = "An interrupted change of ";
inline constexpr const char UNDONE_AFTER[] = " users was undone.";
inline constexpr const char LEFT_AFTER[] =
    " fields changed since were left as they were.";

}  // namespace kelpie::notes

#endif  // KELPIE_RUN_NOTES_H_
