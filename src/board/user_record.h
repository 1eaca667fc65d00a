// The reading and writing of one field's bytes in a user's record of
// USERFILE.DAT, and the lock that keeps two runs' changes of one record
// apart. The record's format is in record_layout.h.

#ifndef KELPIE_BOARD_USER_RECORD_H_
#define KELPIE_BOARD_USER_RECORD_H_

#include <cstdint>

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
  std::int64_t ms = 0;
  WaitWatch* watch = nullptr;
};

// Reads the field of the user's record from USERFILE.DAT. A text field's
// value holds a zero byte after its width. Where another program's lock on
// the record stops reads (DOS under SHARE, Windows), the read waits for it
// as lock_user_record does. Fails with RC_IO when the field cannot be read
// whole.
FieldValue read_field(const host::File& data_file, std::int16_t user, int index,
                      const RecordWait& wait);

// Writes the field's width of `value` into the user's record. Refuses
// (RC_IO) a field that does not lie wholly inside USERFILE.DAT, so the file
// keeps its length; a returned write has reached the operating system.
void write_field(const host::File& data_file, std::int16_t user, int index,
                 const FieldValue& value);

// Takes an exclusive lock on the user's whole record in USERFILE.DAT, held
// until the file is closed, so that the changes of two runs cannot
// interleave. A lock that another program holds is waited for as `wait`
// says; after that the run fails with RC_IO. Where the file system has no
// locks, the run goes on without one. Answers whether a lock was taken.
bool lock_user_record(const host::File& data_file, std::int16_t user,
                      const RecordWait& wait);

// Gives up the lock that lock_user_record took on the user's record, so
// that a run over many users holds one lock at a time. RC_IO when the
// system fails it.
void unlock_user_record(const host::File& data_file, std::int16_t user);

}  // namespace kelpie

#endif  // KELPIE_BOARD_USER_RECORD_H_
