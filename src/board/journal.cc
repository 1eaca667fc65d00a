#include "board/journal.h"

#include <cstring>

#include "board/user_record.h"
#include "result_code.h"
#include "run_notes.h"

namespace kelpie {
namespace {

using journal::Entry;

constexpr auto HEADER = static_cast<JournalSize>(journal::HEADER_SIZE);
constexpr auto FOOTER = static_cast<JournalSize>(journal::FOOTER_SIZE);
// The check value's place from the journal's end.
constexpr auto CHECK_FROM_END =
    static_cast<JournalSize>(journal::FOOTER_SIZE - journal::CHECK_IN_FOOTER);

// Gives up the undo's lock on a user's record, where it took one.
bool unlock_if_locked(RecordLocks& locks, std::int16_t user, bool locked) {
  return !locked || locks.unlock(user);
}

// Writes back the entries, from the last to the first, into a USERFILE.DAT
// of `data_size` bytes; the journal was written for one of `recorded`
// bytes. Counts into *left the fields whose first entry finds them holding
// neither its bytes before nor after. See undo_journal for `own`.
bool write_back(JournalEntries& entries, const host::File& data_file,
                RecordLocks& locks, JournalSize data_size, JournalSize recorded,
                const RecordWait& wait, const OwnJournal& own,
                std::uint32_t* left) {
  entries.to_end();
  std::int16_t current = 0;  // the user whose entries are undone
  bool locked = false;       // current's record, by the undo
  FieldValue field;
  for (Entry entry;;) {
    const bool torn = entries.at() == own.torn_at;
    JournalEntries::Step step = entries.previous(&entry);
    if (step == JournalEntries::END) break;
    const auto width = static_cast<JournalSize>(entry.width);
    if (step == JournalEntries::BAD ||
        entry.pos % USER_RECORD_SIZE + width > USER_RECORD_SIZE ||
        entry.pos + width > recorded)
      return false;
    auto user = static_cast<std::int16_t>(entry.pos / USER_RECORD_SIZE + 1);
    if (user != current) {
      if (!unlock_if_locked(locks, current, locked)) return false;
      current = user;
      locked = false;
      if (user != own.locked_user &&
          locks.lock(user, wait, &locked) != RecordAccess::DONE)
        return false;
    }
    // Nothing is written outside the file.
    if (entry.pos + width > data_size) continue;
    if (read_record_bytes(data_file, entry.pos, field.bytes, width, wait) !=
        RecordAccess::DONE)
      return false;
    if (std::memcmp(field.bytes, entry.before, width) == 0) continue;
    if (torn || std::memcmp(field.bytes, entry.after, width) == 0) {
      if (!write_record_bytes(data_file, entry.pos, entry.before, width))
        return false;
    } else if (entry.first_write) {
      ++*left;
    }
  }
  return unlock_if_locked(locks, current, locked);
}

// Whether the journal's bytes before its check value give that value.
// Sets *failed when a read fails.
bool matches_check(const host::File& file, JournalSize length,
                   std::uint32_t check, unsigned char* buf, std::size_t size,
                   bool* failed) {
  journal::Check computed;
  const JournalSize checked = length - CHECK_FROM_END;
  for (JournalSize at = 0; at < checked;) {
    std::size_t n = checked - at < size ? checked - at : size;
    if (!file.read_exactly(at, buf, n)) {
      *failed = true;
      return false;
    }
    computed.add(buf, n);
    at += static_cast<JournalSize>(n);
  }
  return computed.value() == check;
}

}  // namespace

JournalPaths journal_paths(const std::string& data_path) {
  constexpr std::size_t NAME_SIZE = sizeof DATA_NAME - 1;
  JournalPaths paths;
  paths.folder = data_path.substr(
      0, data_path.size() >= NAME_SIZE ? data_path.size() - NAME_SIZE : 0);
  paths.fresh = paths.folder + NEW_JOURNAL_NAME;
  paths.whole = paths.folder + JOURNAL_NAME;
  return paths;
}

JournalFound look_for_journal(host::Host& host, const JournalPaths& paths,
                              const StandardStreams& streams,
                              BoardFiles* files) {
  host::File file;
  switch (host::open_file(host, paths.whole, host::OpenMode::READ, &file)) {
    case host::Opened::OPENED:
      break;
    case host::Opened::MISSING:
      return JournalFound::NONE;
    case host::Opened::REFUSED:
    case host::Opened::READ_ONLY:    // only an update's answer
    case host::Opened::EXISTS:       // only a create's answer
    case host::Opened::UNSUPPORTED:  // only create_unnamed's answer
      return JournalFound::UNREADABLE;
  }
  host::FileInfo info;
  if (!host.info(file.handle(), &info)) return JournalFound::UNREADABLE;
  if (!info.regular) return JournalFound::NOT_OURS;
  files->journal_info = info;
  if (files->is_board_file(streams.out) || files->is_board_file(streams.err))
    fail(RC_NO_FILES);
  unsigned char mark[sizeof journal::MARK];
  std::size_t got = 0;
  if (host.read_at(file.handle(), 0, mark, sizeof mark, &got) !=
      host::Read::DONE)
    return JournalFound::UNREADABLE;
  return journal::has_mark(mark, got) ? JournalFound::OURS
                                      : JournalFound::NOT_OURS;
}

void JournalWriter::begin(std::int64_t data_size) {
  journal::encode_header(data_size, buf_);
  running_.add(buf_, journal::HEADER_SIZE);
  used_ = journal::HEADER_SIZE;
}

JournalSize JournalWriter::add(const Entry& entry) {
  std::size_t n = journal::entry_size(entry.width);
  if (size_ - used_ < n) flush();
  encode_entry(entry, buf_ + used_);
  running_.add(buf_ + used_, n);
  const JournalSize at = written_ + static_cast<JournalSize>(used_);
  used_ += n;
  ++entries_;
  return at;
}

void JournalWriter::after_of(JournalSize at, int width,
                             unsigned char* out) const {
  // An entry is flushed whole, or not at all.
  const auto n = static_cast<std::size_t>(width);
  const JournalSize after = at + 6 + static_cast<JournalSize>(n);
  if (at >= written_)
    std::memcpy(out, buf_ + (after - written_), n);
  else if (!file_.read_exactly(after, out, n))
    fail(RC_IO, notes::JOURNAL_NOT_WRITTEN);
}

void JournalWriter::finish() {
  if (size_ - used_ < journal::FOOTER_SIZE) flush();
  unsigned char* footer = buf_ + used_;
  journal::encode_footer(journal::Footer{entries_, users_, 0}, footer);
  // The check value covers every byte before it.
  running_.add(footer, journal::CHECK_IN_FOOTER);
  check_ = running_.value();
  journal::encode_check(check_, footer + journal::CHECK_IN_FOOTER);
  used_ += journal::FOOTER_SIZE;
  flush();
  if (!file_.host().sync(file_.handle()))
    fail(RC_IO, notes::JOURNAL_NOT_WRITTEN);
}

void JournalWriter::flush() {
  // A journal stays below 4 GiB.
  if (used_ > static_cast<JournalSize>(~written_) ||
      !file_.host().write_at(file_.handle(), written_, buf_, used_))
    fail(RC_IO, notes::JOURNAL_NOT_WRITTEN);
  written_ += static_cast<JournalSize>(used_);
  used_ = 0;
}

JournalEntries::Step JournalEntries::next(Entry* entry) {
  if (at_ == end_) return END;
  if (!hold(at_, 5, at_)) return BAD;
  return entry_at(at_, journal::width_after(buf_ + (at_ - block_at_)), at_,
                  entry);
}

JournalEntries::Step JournalEntries::previous(Entry* entry) {
  if (at_ == HEADER) return END;
  // An undo reads each entry on its own: its last byte, then the entry.
  block_size_ = 0;
  if (!file_.read_exactly(at_ - 1, buf_, 1)) return BAD;
  const int width = journal::width_before(buf_[0]);
  const auto n = static_cast<JournalSize>(journal::entry_size(width));
  if (width == 0 || at_ - HEADER < n || !file_.read_exactly(at_ - n, buf_, n) ||
      !journal::decode_entry(buf_, n, entry))
    return BAD;
  at_ -= n;
  return ENTRY;
}

JournalEntries::Step JournalEntries::entry_at(JournalSize start, int width,
                                              JournalSize from, Entry* entry) {
  std::size_t n = journal::entry_size(width);
  if (width == 0 || end_ - start < n || !hold(start, n, from) ||
      !journal::decode_entry(buf_ + (start - block_at_), n, entry))
    return BAD;
  at_ = start + static_cast<JournalSize>(n);
  return ENTRY;
}

// Whether bytes [pos, pos + n) are in the buffer, reading the block from
// `from` when they are not.
bool JournalEntries::hold(JournalSize pos, std::size_t n, JournalSize from) {
  if (pos >= block_at_ && pos - block_at_ + n <= block_size_) return true;
  std::size_t size = end_ - from < size_ ? end_ - from : size_;
  block_size_ = 0;
  if (!file_.read_exactly(from, buf_, size)) return false;
  block_at_ = from;
  block_size_ = size;
  return pos >= from && pos - from + n <= size;
}

bool write_check(const host::File& journal_file, JournalSize length,
                 std::uint32_t check) {
  unsigned char bytes[4];
  journal::encode_check(check, bytes);
  return journal_file.host().write_at(journal_file.handle(),
                                      length - CHECK_FROM_END, bytes,
                                      sizeof bytes) &&
         journal_file.host().sync(journal_file.handle());
}

UndoResult undo_journal(host::Host& host, const JournalPaths& paths,
                        const host::File& data_file, RecordLocks& locks,
                        const RecordWait& wait, unsigned char* buf,
                        std::size_t size, const OwnJournal& own) {
  UndoResult result;
  host::File file;
  host::FileInfo info, data;
  unsigned char header[journal::HEADER_SIZE], footer[journal::FOOTER_SIZE];
  if (host::open_file(host, paths.whole, host::OpenMode::UPDATE, &file) !=
          host::Opened::OPENED ||
      !host.info(file.handle(), &info) || !host.info(data_file.handle(), &data))
    return result;
  // Made invalid at the end of its run, or damaged (shorter than a header
  // and a footer, or longer than any journal): nothing was written under
  // it, or all of it stands, and it is deleted.
  Undone undone = Undone::DELETED;
  const JournalSize length = reach(info.size);
  journal::Footer ends;
  if (info.size == length && length >= HEADER + FOOTER) {
    bool failed = false;
    if (!file.read_exactly(0, header, sizeof header) ||
        !file.read_exactly(length - FOOTER, footer, sizeof footer))
      return result;
    ends = journal::decode_footer(footer);
    if (matches_check(file, length, ends.check, buf, size, &failed)) {
      // A backup put back, or the board packed: the entries may name
      // other users' fields now. A board that grew by whole records (users
      // added) is undone.
      const JournalSize recorded = reach(journal::recorded_size(header)),
                        now = reach(data.size);
      undone = recorded > now || (now - recorded) % USER_RECORD_SIZE != 0
                   ? Undone::KEPT_ASIDE
                   : Undone::UNDONE;
    } else if (failed) {
      return result;
    }
  }
  if (undone == Undone::UNDONE) {
    JournalEntries entries(
        file, own.reached != 0 ? own.reached : length - FOOTER, buf, size);
    if (!write_back(entries, data_file, locks, reach(data.size),
                    reach(journal::recorded_size(header)), wait, own,
                    &result.left) ||
        !host.sync(data_file.handle()) ||
        !write_check(file, length, journal::invalidated(ends.check)))
      return result;
    result.users = ends.users;
  }
  // Invalid now, or never whole: whatever becomes of it, no run undoes it.
  // One kept aside must reach its new name.
  file.close();
  if (undone == Undone::KEPT_ASIDE) {
    if (!host.rename(paths.whole, paths.folder + KEPT_JOURNAL_NAME))
      return result;
  } else {
    host.remove(paths.whole);
  }
  host.sync_folder(paths.folder);
  result.undone = undone;
  return result;
}

}  // namespace kelpie
