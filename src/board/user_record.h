// The reading and writing of one field's bytes in a user's record of
// USERFILE.DAT, and the lock that keeps two runs' changes of one record
// apart. The record's format is in record_layout.h.

#ifndef KELPIE_BOARD_USER_RECORD_H_
#define KELPIE_BOARD_USER_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/record_layout.h"
#include "host/host.h"

namespace kelpie {

// What a wait for a record that another program holds asks each time the
// record turns a try away, before the wait pauses or gives up: the caller's
// chance to end the run there (the driver's answer to a Ctrl-C on DOS). It
// ends the run through fail, or returns.
class WaitWatch {
 public:
  virtual void between_tries() = 0;

 protected:
  ~WaitWatch() = default;
};

// How a read or a lock waits for a record that another program holds: up to
// `ms` milliseconds (0 tries once), asking `watch`, when there is one,
// between its tries.
struct RecordWait {
  std::int32_t ms = 0;
  WaitWatch* watch = nullptr;
};

// Reads the field of the user's record from USERFILE.DAT. A text field's
// value holds a zero byte after its width. Where another program's lock on
// the record stops reads (DOS under SHARE, Windows), the read waits for it
// as lock_user_record does. Fails with RC_IO when the field cannot be read
// whole.
FieldValue read_field(const host::File& data_file, std::int16_t user, int index,
                      const RecordWait& wait);

// Reads the field as read_field does into `value`, which holds zeros after
// its width (a FieldValue as constructed).
void read_field_into(const host::File& data_file, std::int16_t user, int index,
                     const RecordWait& wait, FieldValue* value);

// Writes the field's width of `value` into the user's record. Refuses
// (RC_IO) a field that does not lie wholly inside USERFILE.DAT, so the file
// keeps its length; a returned write has reached the operating system.
void write_field(const host::File& data_file, std::int16_t user, int index,
                 const FieldValue& value);

// Writes the field's width of `value` over bytes of the user's record that
// the run has just read whole while it holds the record's lock: that read
// showed they lie inside USERFILE.DAT, so, unlike write_field, it does not
// ask the file's size again. Fails with RC_IO.
void overwrite_field(const host::File& data_file, std::int16_t user, int index,
                     const FieldValue& value);

// The fields of a pass over users in ascending order, read whole records a
// block at a time: `buf` holds `capacity` records, and records past `last`
// (the pass's last user, inside USERFILE.DAT) are never read ahead. A block
// that cannot be read whole (a record of it locked by another program where
// locks stop reads, a file grown shorter, an error) is not kept, and the
// field is read on its own as read_field reads it, waiting as it waits. So
// the pass reads what read_field would, with fewer calls.
class RecordBlocks {
 public:
  RecordBlocks(const host::File& data_file, unsigned char* buf, int capacity,
               int last)
      : data_(data_file), buf_(buf), capacity_(capacity), last_(last) {}

  // Reads the field into `value`, as read_field_into does.
  void read(std::int16_t user, int index, const RecordWait& wait,
            FieldValue* value);

 private:
  const host::File& data_;
  unsigned char* buf_;
  int capacity_;
  int last_;
  int first_ = 0;    // the user of the block's first record
  int records_ = 0;  // held from first_ on
};

// Takes an exclusive lock on the user's whole record in USERFILE.DAT, held
// until the file is closed, so that the changes of two runs cannot
// interleave. A lock that another program holds is waited for as `wait`
// says; after that the run fails with RC_IO. Where the file system has no
// locks, the run goes on without one. Answers whether a lock was taken.
bool lock_user_record(const host::File& data_file, std::int16_t user,
                      const RecordWait& wait);

// The guard of a board's changes: an exclusive lock on one byte of
// USERFILE.DAT past any record, the same in every build. A run that changes
// users holds it, so that a run over a set of users excludes every other
// change for its length.
inline constexpr std::int32_t GUARD_POS = 0x7FFFFFFE;

// Takes the guard, waiting for it as lock_user_record waits for a record;
// still held when the wait ends, the run fails with RC_IO and a line that
// another run is changing the board. Answers whether a lock was taken
// (none where the file system has no locks). A run that will lock and give
// up records while it holds the guard says `records`: it then takes the
// guard behind a place that those locks can take, which FreeDOS 1.0's
// SHARE gives up by an unlock (RecordLocks).
bool take_guard(const host::File& data_file, const RecordWait& wait,
                bool records);
// Tries once for the guard, for a run that will lock and give up records
// while it holds it (an undo).
host::Locked try_guard(const host::File& data_file);
// Gives up the guard. A failure changes nothing: the lock goes with the
// file, which the run closes next.
void release_guard(const host::File& data_file);

// The calls above for a caller that must not end the run (an undo, which
// runs where the run fails already): what they met, in place of a failure.
// Their waits ask no watch.
enum class RecordAccess {
  DONE,
  LOCKED_OUT,  // another program's lock stayed after the wait
  FAILED,
};
// Reads n bytes at `pos` of USERFILE.DAT, waiting as read_field waits.
RecordAccess read_record_bytes(const host::File& data_file, std::int32_t pos,
                               void* buf, std::size_t n,
                               const RecordWait& wait);
// Writes n bytes at `pos` where they lie wholly inside USERFILE.DAT.
bool write_record_bytes(const host::File& data_file, std::int32_t pos,
                        const void* buf, std::size_t n);
// Locks the user's record as lock_user_record does; *locked tells whether a
// lock was taken.
RecordAccess lock_record(const host::File& data_file, std::int16_t user,
                         const RecordWait& wait, bool* locked);

// The record locks of a run that locks users' records one after another and
// gives each up before the next (a changing set run, an undo), so that it
// holds one at a time. FreeDOS 1.0's SHARE gives up a lock only while it
// stands in the first place of its lock table, whichever program holds it
// and on whichever file; every other unlock it refuses (error 33), and the
// lock stays. A program that holds any lock on any file from before the run
// keeps that place. Closing a handle gives up every lock taken through it,
// in any place. So before its first lock the run tries whether the system
// gives back the second of two locks (on bytes by the guard, past any
// record): where it does not, the records are locked through a handle of
// USERFILE.DAT of their own, and a lock that the unlock cannot give up goes
// with that handle, which is opened again for the next record. The reads
// and writes stay on the run's handle: that SHARE stops only other
// programs' accesses with a lock, whatever handle holds it.
class RecordLocks {
 public:
  // `data_file` is open on `data_path` by the time of the first lock.
  RecordLocks(const host::File& data_file, const std::string& data_path)
      : data_file_(data_file), data_path_(data_path) {}
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // As lock_user_record and lock_record.
  bool lock_user(std::int16_t user, const RecordWait& wait);
  RecordAccess lock(std::int16_t user, const RecordWait& wait, bool* locked);
  // Gives up the lock that lock_user or lock took on the user's record;
  // false when the system fails it.
  bool unlock(std::int16_t user);

 private:
  // Whether the system gives back the second of two locks (or has none).
  bool gives_up_any_lock();

  const host::File& data_file_;
  const std::string& data_path_;
  host::File records_;  // the records' own handle, where one is needed
  // The handle that the records are locked through, once tried.
  const host::File* through_ = nullptr;
};

}  // namespace kelpie

#endif  // KELPIE_BOARD_USER_RECORD_H_
