#include "board/user_record.h"

#include <cstring>

#include "result_code.h"
#include "run_notes.h"

namespace kelpie {
namespace {

// What one try of a wait answered.
enum class Try { DONE, BUSY, FAILED };

// Makes `attempt` until another program's lock no longer turns it away
// (BUSY): every 10 ms for up to `wait.ms` milliseconds, or once for 0. Each
// time it is turned away the watch is asked first, and may end the run.
template <typename Attempt>
RecordAccess wait_while_busy(host::Host& host, const RecordWait& wait,
                             Attempt attempt) {
  constexpr int POLL_MS = 10;
  for (std::int32_t tries = wait.ms / POLL_MS;; --tries) {
    switch (attempt()) {
      case Try::DONE:
        return RecordAccess::DONE;
      case Try::FAILED:
        return RecordAccess::FAILED;
      case Try::BUSY:
        break;
    }
    if (wait.watch != nullptr) wait.watch->between_tries();
    if (tries <= 0) return RecordAccess::LOCKED_OUT;
    host.pause(POLL_MS);
  }
}

// A lock's answer as a try: no locks at all is as good as one taken.
Try lock_try(host::Locked answer, bool* locked) {
  switch (answer) {
    case host::Locked::LOCKED:
      *locked = true;
      return Try::DONE;
    case host::Locked::NO_LOCKS:
      return Try::DONE;
    case host::Locked::BUSY:
      return Try::BUSY;
    case host::Locked::FAILED:
      break;
  }
  return Try::FAILED;
}

// Ends the run where an access did not succeed: a lock that stayed says
// `locked_note`.
void fail_unless_done(RecordAccess access, const char* locked_note) {
  switch (access) {
    case RecordAccess::DONE:
      return;
    case RecordAccess::LOCKED_OUT:
      fail(RC_IO, locked_note);
    case RecordAccess::FAILED:
      break;
  }
  fail(RC_IO);
}

}  // namespace

RecordAccess read_record_bytes(const host::File& data_file, std::int32_t pos,
                               void* buf, std::size_t n,
                               const RecordWait& wait) {
  host::Host& host = data_file.host();
  return wait_while_busy(host, wait, [&] {
    std::size_t got = 0;
    switch (host.read_at(data_file.handle(), pos, buf, n, &got)) {
      case host::Read::DONE:
        return got == n ? Try::DONE : Try::FAILED;
      case host::Read::BUSY:
        return Try::BUSY;
      case host::Read::FAILED:
        break;
    }
    return Try::FAILED;
  });
}

bool write_record_bytes(const host::File& data_file, std::int32_t pos,
                        const void* buf, std::size_t n) {
  host::Host& host = data_file.host();
  host::FileInfo info;
  return pos >= 0 && host.info(data_file.handle(), &info) &&
         info.size >= pos + static_cast<std::int64_t>(n) &&
         host.write_at(data_file.handle(), pos, buf, n);
}

// Locks n bytes from `pos`, waiting as for a record.
RecordAccess lock_bytes(const host::File& data_file, std::int32_t pos,
                        std::int32_t n, const RecordWait& wait, bool* locked) {
  *locked = false;
  host::Host& host = data_file.host();
  return wait_while_busy(host, wait, [&] {
    return lock_try(host.try_lock(data_file.handle(), pos, n), locked);
  });
}

RecordAccess lock_record(const host::File& data_file, std::int16_t user,
                         const RecordWait& wait, bool* locked) {
  std::int32_t pos = record_pos(user, 0);
  *locked = false;
  if (pos < 0) return RecordAccess::DONE;  // no such record: no write passes
  return lock_bytes(data_file, pos, USER_RECORD_SIZE, wait, locked);
}

void read_field_into(const host::File& data_file, std::int16_t user, int index,
                     const RecordWait& wait, FieldValue* value) {
  fail_unless_done(read_record_bytes(
                       data_file, record_pos(user, index), value->bytes,
                       static_cast<std::size_t>(FIELD_TABLE[index].size), wait),
                   notes::RECORD_LOCKED);
}

FieldValue read_field(const host::File& data_file, std::int16_t user, int index,
                      const RecordWait& wait) {
  FieldValue value;  // zero-filled: a text ends at its width at the latest
  read_field_into(data_file, user, index, wait, &value);
  return value;
}

void write_field(const host::File& data_file, std::int16_t user, int index,
                 const FieldValue& value) {
  if (!write_record_bytes(data_file, record_pos(user, index), value.bytes,
                          static_cast<std::size_t>(FIELD_TABLE[index].size)))
    fail(RC_IO);
}

void overwrite_field(const host::File& data_file, std::int16_t user, int index,
                     const FieldValue& value) {
  if (!data_file.host().write_at(
          data_file.handle(), record_pos(user, index), value.bytes,
          static_cast<std::size_t>(FIELD_TABLE[index].size)))
    fail(RC_IO);
}

void RecordBlocks::read(std::int16_t user, int index, const RecordWait& wait,
                        FieldValue* value) {
  if (user < first_ || user >= first_ + records_) {
    // A block of one record would take the call that the field's own read
    // takes, and more bytes.
    int records = last_ - user + 1 < capacity_ ? last_ - user + 1 : capacity_;
    records_ = 0;
    if (records > 1 && data_.read_exactly(record_pos(user, 0), buf_,
                                          static_cast<std::size_t>(records) *
                                              USER_RECORD_SIZE)) {
      first_ = user;
      records_ = records;
    }
  }
  const auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  if (records_ == 0) return read_field_into(data_, user, index, wait, value);
  std::memcpy(
      value->bytes,
      buf_ + (user - first_) * USER_RECORD_SIZE + FIELD_TABLE[index].offset,
      width);
}

bool lock_user_record(const host::File& data_file, std::int16_t user,
                      const RecordWait& wait) {
  bool locked = false;
  fail_unless_done(lock_record(data_file, user, wait, &locked),
                   notes::RECORD_LOCKED);
  return locked;
}

namespace {

// Two bytes by the guard, past any record, that a run locks in turn to learn
// whether the system gives back the second.
constexpr std::int32_t FIRST_TRIED = GUARD_POS - 3;
constexpr std::int32_t SECOND_TRIED = GUARD_POS - 2;

}  // namespace

bool RecordLocks::gives_up_any_lock() {
  host::Host& host = data_file_.host();
  const host::Handle handle = data_file_.handle();
  if (host.try_lock(handle, FIRST_TRIED, 1) != host::Locked::LOCKED)
    return true;
  // Where it is refused, that lock stays, on no record's byte.
  const bool given_up =
      host.try_lock(handle, SECOND_TRIED, 1) != host::Locked::LOCKED ||
      host.unlock(handle, SECOND_TRIED, 1) == host::Unlocked::UNLOCKED;
  host.unlock(handle, FIRST_TRIED, 1);
  return given_up;
}

RecordAccess RecordLocks::lock(std::int16_t user, const RecordWait& wait,
                               bool* locked) {
  *locked = false;
  if (through_ == nullptr)
    through_ = gives_up_any_lock() ? &data_file_ : &records_;
  if (through_ == &records_ && !records_.is_open() &&
      host::open_file(data_file_.host(), data_path_, host::OpenMode::UPDATE,
                      &records_) != host::Opened::OPENED)
    return RecordAccess::FAILED;
  return lock_record(*through_, user, wait, locked);
}

bool RecordLocks::lock_user(std::int16_t user, const RecordWait& wait) {
  bool locked = false;
  fail_unless_done(lock(user, wait, &locked), notes::RECORD_LOCKED);
  return locked;
}

bool RecordLocks::unlock(std::int16_t user) {
  if (through_->host().unlock(through_->handle(), record_pos(user, 0),
                              USER_RECORD_SIZE) != host::Unlocked::FAILED)
    return true;
  // Its close gives the lock up, wherever SHARE keeps it.
  return through_ == &records_ && records_.close();
}

namespace {

// The byte before the guard, which a run that locks records under the
// guard locks for a moment before it: FreeDOS 1.0's SHARE gives up only the
// lock in the first place of its lock table (RecordLocks), and takes each
// lock at its first free place, so that a guard taken there would keep
// every record's lock from it. This lock takes the first free place, and
// leaves it free ahead of the guard; the records' locks then take it and
// are given up by an unlock, unless another program held a lock there
// before the run.
constexpr std::int32_t BEFORE_GUARD = GUARD_POS - 1;

template <typename Take>
auto behind_a_free_place(const host::File& data_file, bool records, Take take) {
  host::Host& host = data_file.host();
  bool placed = records && host.try_lock(data_file.handle(), BEFORE_GUARD, 1) ==
                               host::Locked::LOCKED;
  auto taken = take();
  if (placed) host.unlock(data_file.handle(), BEFORE_GUARD, 1);
  return taken;
}

}  // namespace

bool take_guard(const host::File& data_file, const RecordWait& wait,
                bool records) {
  bool locked = false;
  fail_unless_done(
      behind_a_free_place(
          data_file, records,
          [&] { return lock_bytes(data_file, GUARD_POS, 1, wait, &locked); }),
      notes::GUARD_HELD);
  return locked;
}

host::Locked try_guard(const host::File& data_file) {
  return behind_a_free_place(data_file, true, [&] {
    return data_file.host().try_lock(data_file.handle(), GUARD_POS, 1);
  });
}

void release_guard(const host::File& data_file) {
  data_file.host().unlock(data_file.handle(), GUARD_POS, 1);
}

}  // namespace kelpie
