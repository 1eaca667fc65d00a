// The journal of a run that changes a set of users, USERFILE.JNL beside
// USERFILE.DAT: written before the first write as USERFILE.JN$ and renamed
// once whole, read back as the writes are made, made invalid and deleted
// at the end; and the undo of one that a run left, interrupted. Its bytes
// are journal_format.h's.
//
// The undo never ends the run: it runs where the run already fails (the
// run's own journal, undone at once), and where a run only shows. It
// answers what it did, and each caller says so.

#ifndef KELPIE_BOARD_JOURNAL_H_
#define KELPIE_BOARD_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board_files.h"
#include "board/journal_format.h"
#include "board/user_record.h"
#include "host/host.h"

namespace kelpie {

// Bytes and places in a journal. A journal stays below 4 GiB: a run whose
// journal would pass it fails, its journal unwritten (it would take some
// hundred long phrases for every one of 32767 users).
using JournalSize = std::uint32_t;

// A file's size or place as far as a journal reaches: 4 GiB at most.
inline JournalSize reach(std::int64_t size) {
  return size < 0                              ? 0
         : size > static_cast<JournalSize>(-1) ? static_cast<JournalSize>(-1)
                                               : static_cast<JournalSize>(size);
}

// The journal's names in USERFILE.DAT's folder.
struct JournalPaths {
  std::string folder;  // the folder, ending in its separator
  std::string fresh;   // USERFILE.JN$, as it is written
  std::string whole;   // USERFILE.JNL, once whole
};
// From the path by which USERFILE.DAT was opened, whose last name is
// USERFILE.DAT in some case.
JournalPaths journal_paths(const std::string& data_path);

enum class JournalFound {
  NONE,        // no entry of that name
  OURS,        // a file that begins with the journal's mark
  NOT_OURS,    // any other entry: no run touches it
  UNREADABLE,  // an entry that cannot be opened or read
};

// Looks for USERFILE.JNL by its exact name. One that opens is a board file
// from then on: its identity is taken into files->journal_info, and a
// standard stream that is that file fails the run (RC_NO_FILES), as for
// the other board files.
JournalFound look_for_journal(host::Host& host, const JournalPaths& paths,
                              const StandardStreams& streams,
                              BoardFiles* files);

// Writes a journal into a file made new, through `buf` (`size` bytes, at
// least LARGEST_ENTRY): a block at a time. Every failure is RC_IO
// with a line that the journal could not be written.
class JournalWriter {
 public:
  JournalWriter(const host::File& file, unsigned char* buf, std::size_t size)
      : file_(file), buf_(buf), size_(size) {}

  // The header, with USERFILE.DAT's size.
  void begin(std::int64_t data_size);
  // Adds the entry, and answers where it begins.
  JournalSize add(const journal::Entry& entry);
  // The bytes after of the entry of `width` added at `at`.
  void after_of(JournalSize at, int width, unsigned char* out) const;
  void end_user() { ++users_; }
  // Writes the footer and everything gathered, and syncs the file.
  void finish();

  std::uint32_t check() const { return check_; }
  JournalSize length() const { return written_; }

 private:
  void flush();

  const host::File& file_;
  unsigned char* buf_;
  std::size_t size_;
  std::size_t used_ = 0;
  JournalSize written_ = 0;  // bytes handed to the file
  std::uint32_t entries_ = 0, users_ = 0;
  journal::Check running_;
  std::uint32_t check_ = 0;
};

// Reads a journal's entries in blocks through a buffer (at least
// LARGEST_ENTRY bytes), from the first on or from the last back, and never
// ends the run: a read that fails, and bytes that are no entry, are BAD.
// An entry's bytes stay in the buffer until the next step.
class JournalEntries {
 public:
  enum Step { ENTRY, END, BAD };

  // The entries that lie before `end` (the footer's place in a whole
  // journal), from the first on.
  JournalEntries(const host::File& file, JournalSize end, unsigned char* buf,
                 std::size_t size)
      : file_(file), end_(end), buf_(buf), size_(size) {}

  // Where the next entry begins, and the last one read ends.
  JournalSize at() const { return at_; }
  // Moves to the end of the entries, to read them back.
  void to_end() { at_ = end_; }

  // The entry that begins at at(), which is then the next one's place.
  Step next(journal::Entry* entry);
  // The entry that ends at at(), which is then the previous one's end.
  Step previous(journal::Entry* entry);

 private:
  // The entry of `width` from `start`, read from a block that begins at
  // `from` where it is not in the buffer.
  Step entry_at(JournalSize start, int width, JournalSize from,
                journal::Entry* entry);
  bool hold(JournalSize pos, std::size_t n, JournalSize from);

  const host::File& file_;
  JournalSize end_;
  unsigned char* buf_;
  std::size_t size_;
  JournalSize at_ = journal::HEADER_SIZE;
  JournalSize block_at_ = 0;  // the file's byte at buf_[0]
  std::size_t block_size_ = 0;
};

// Writes the check value of a journal of `length` bytes and syncs it: the
// right one, or journal::invalidated(it) to make the journal invalid.
// False when either fails.
bool write_check(const host::File& journal, JournalSize length,
                 std::uint32_t check);

// What an undo did.
enum class Undone {
  UNDONE,      // the fields written back, the journal deleted
  DELETED,     // the journal did not match its check value: deleted
  KEPT_ASIDE,  // USERFILE.DAT changed size since: renamed USERFILE.JNX
  FAILED,      // a call failed: the journal stays whole for the next run
};

struct UndoResult {
  Undone undone = Undone::FAILED;
  std::uint32_t users = 0;  // of the change undone
  std::uint32_t left = 0;   // fields that had changed since, left as found
};

// Undoes the journal USERFILE.JNL: each entry from the last to the first,
// its user's record locked through `locks` as a change locks it (waiting
// as `wait` says), writing back the bytes before where the field holds the
// bytes after; a field whose first entry finds it holding neither is left,
// and counted. Then USERFILE.DAT is synced, the journal made invalid and
// deleted. Reads the journal through `buf` (at least LARGEST_ENTRY bytes).
// Never ends the run. An entry that lies outside one record of the
// USERFILE.DAT that the journal was written for (which a journal of this
// program never holds) fails the undo where it is met.
//
// For the run's own journal, undone after its run failed: the entries
// after `reached` (an entry's end; 0: none after the last) were never
// written, and are not undone; the record that the run holds locked
// (`locked_user`, 0 for none) is not locked again; and the entry that ends
// at `torn_at` (0: none) is one whose write failed and may have left part
// of its bytes: a field that holds anything but its bytes before gets them
// back.
struct OwnJournal {
  JournalSize reached = 0;
  std::int16_t locked_user = 0;
  JournalSize torn_at = 0;
};
UndoResult undo_journal(host::Host& host, const JournalPaths& paths,
                        const host::File& data_file, RecordLocks& locks,
                        const RecordWait& wait, unsigned char* buf,
                        std::size_t size, const OwnJournal& own = {});

}  // namespace kelpie

#endif  // KELPIE_BOARD_JOURNAL_H_
