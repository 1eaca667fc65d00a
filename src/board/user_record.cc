#include "board/user_record.h"

#include "result_code.h"

namespace kelpie {

FieldValue read_field(const host::File& data_file, std::int16_t user,
                      int index) {
  FieldValue value;  // zero-filled: a text ends at its width at the latest
  auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  if (!data_file.read_exactly(record_pos(user, index), value.bytes, width))
    fail(RC_IO);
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

void lock_user_record(const host::File& data_file, std::int16_t user,
                      std::int64_t wait_ms) {
  std::int64_t pos = record_pos(user, 0);
  if (pos < 0) return;  // no such record: its writes are refused anyway
  constexpr int POLL_MS = 10;
  host::Host& host = data_file.host();
  for (std::int64_t tries = wait_ms / POLL_MS;; --tries) {
    switch (host.try_lock(data_file.handle(), pos, USER_RECORD_SIZE)) {
      case host::Locked::LOCKED:
      case host::Locked::NO_LOCKS:
        return;  // locked, or there are no locks to take
      case host::Locked::BUSY:
        if (tries <= 0)
          fail(RC_IO,
               "USERFILE.DAT: the user's record is locked by another "
               "program.\n");
        host.pause(POLL_MS);
        break;
      case host::Locked::FAILED:
        fail(RC_IO);
    }
  }
}

}  // namespace kelpie
