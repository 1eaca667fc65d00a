#include "board/user_set.h"

#include "dos_text.h"
#include "result_code.h"

namespace kelpie {
namespace {

// Reads decimal digits from *p into *value, any value above MAX_USERS
// counting as MAX_USERS: false when there is no digit.
bool read_number(const char** p, int* value) {
  const char* start = *p;
  int n = 0;
  for (; **p >= '0' && **p <= '9'; ++*p) {
    n = n * 10 + (**p - '0');
    if (n > MAX_USERS) n = MAX_USERS;
  }
  *value = n;
  return *p != start;
}

}  // namespace

bool parse_user_set(const char* text, UserSet* set) {
  UserSet read;
  const char* p = text;
  if (*p == '*') {
    read.named = true;
    if (*++p == '\0') {
      *set = read;
      return true;
    }
  }
  if (!read_number(&p, &read.first) || *p++ != '-' ||
      !read_number(&p, &read.last) || *p != '\0')
    return false;
  *set = read;
  return true;
}

// Most names begin with a byte that stays, and are told by that byte alone.
bool is_blank_name(const char* name) {
  return is_name_padding(name[0]) && name_length(name, INDEX_NAME_SIZE) == 0;
}

UserRange check_user_set(const host::File& index, std::int64_t index_size,
                         const UserSet& set, char* scan,
                         std::size_t scan_size) {
  std::int64_t records = index_size / INDEX_RECORD_SIZE;
  const int count = records > MAX_USERS ? MAX_USERS : static_cast<int>(records);
  UserRange range{set.first < 1 ? 1 : set.first,
                  set.last > count ? count : set.last, set.named};
  if (!set.named && range.first <= range.last)
    range.members = range.last - range.first + 1;
  bool star = false;
  // Every named user of the index: a blank name is never "*". The walk
  // counts the named users of the range on the way.
  SetMembers named(index, UserRange{1, count, true}, scan, scan_size);
  for (std::int16_t user; !star && named.next(&user);) {
    star = named.name()[0] == '*' &&
           name_length(named.name() + 1, INDEX_NAME_SIZE - 1) == 0;
    if (set.named && user >= range.first && user <= range.last) ++range.members;
  }
  if (set.first > set.last || range.members == 0 || star) fail(RC_NO_USER);
  return range;
}

bool SetMembers::next(std::int16_t* user) {
  while (++current_ <= range_.last) {
    if (!range_.named) break;
    if (current_ >= block_first_ + block_records_) {
      int left = range_.last - current_ + 1;
      block_first_ = current_;
      block_records_ = left < block_capacity_ ? left : block_capacity_;
      if (!index_.read_exactly(
              static_cast<std::int64_t>(current_ - 1) * INDEX_RECORD_SIZE,
              scan_,
              static_cast<std::size_t>(block_records_) * INDEX_RECORD_SIZE))
        fail(RC_IO);
    }
    if (!is_blank_name(name())) break;
  }
  if (current_ > range_.last) return false;
  *user = static_cast<std::int16_t>(current_);
  return true;
}

const char* SetMembers::name() const {
  return scan_ + (current_ - block_first_) * INDEX_RECORD_SIZE +
         INDEX_NAME_OFFSET;
}

}  // namespace kelpie
