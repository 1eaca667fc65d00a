#include "board/user_record.h"

#include "result_code.h"
#include "run_notes.h"

namespace kelpie {
namespace {

// Calls `attempt` until another program's lock on the user's record no
// longer turns it away (`attempt` answers true while it does): every 10 ms
// for up to `wait.ms` milliseconds, or once for 0. Each time it is turned
// away the watch is asked first, and may end the run; after the last try
// the run fails with RC_IO and a line that says why.
template <typename Attempt>
void wait_for_record(host::Host& host, const RecordWait& wait,
                     Attempt attempt) {
  constexpr int POLL_MS = 10;
  for (std::int64_t tries = wait.ms / POLL_MS; attempt(); --tries) {
    if (wait.watch != nullptr) wait.watch->between_tries();
    if (tries <= 0) fail(RC_IO, notes::RECORD_LOCKED);
    host.pause(POLL_MS);
  }
}

}  // namespace

FieldValue read_field(const host::File& data_file, std::int16_t user, int index,
                      const RecordWait& wait) {
  FieldValue value;  // zero-filled: a text ends at its width at the latest
  auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  std::int64_t pos = record_pos(user, index);
  host::Host& host = data_file.host();
  wait_for_record(host, wait, [&] {
    std::size_t got = 0;
    switch (host.read_at(data_file.handle(), pos, value.bytes, width, &got)) {
      case host::Read::DONE:
        if (got == width) return false;
        break;
      case host::Read::BUSY:
        return true;
      case host::Read::FAILED:
        break;
    }
    fail(RC_IO);
  });
  return value;
}

void write_field(const host::File& data_file, std::int16_t user, int index,
                 const FieldValue& value) {
  auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  std::int64_t pos = record_pos(user, index);
  host::Host& host = data_file.host();
  host::FileInfo info;
  if (pos < 0 || !host.info(data_file.handle(), &info) ||
      info.size < pos + static_cast<std::int64_t>(width) ||
      !host.write_at(data_file.handle(), pos, value.bytes, width))
    fail(RC_IO);
}

bool lock_user_record(const host::File& data_file, std::int16_t user,
                      const RecordWait& wait) {
  std::int64_t pos = record_pos(user, 0);
  if (pos < 0) return false;  // no such record: its writes are refused anyway
  host::Host& host = data_file.host();
  bool locked = false;
  wait_for_record(host, wait, [&] {
    switch (host.try_lock(data_file.handle(), pos, USER_RECORD_SIZE)) {
      case host::Locked::LOCKED:
        locked = true;
        return false;
      case host::Locked::NO_LOCKS:
        return false;  // there are no locks to take
      case host::Locked::BUSY:
        return true;
      case host::Locked::FAILED:
        break;
    }
    fail(RC_IO);
  });
  return locked;
}

void unlock_user_record(const host::File& data_file, std::int16_t user) {
  switch (data_file.host().unlock(data_file.handle(), record_pos(user, 0),
                                  USER_RECORD_SIZE)) {
    case host::Unlocked::UNLOCKED:
    case host::Unlocked::NO_LOCKS:
      return;
    case host::Unlocked::FAILED:
      break;
  }
  fail(RC_IO);
}

}  // namespace kelpie
