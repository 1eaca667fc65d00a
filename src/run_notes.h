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

}  // namespace kelpie::notes

#endif  // KELPIE_RUN_NOTES_H_
