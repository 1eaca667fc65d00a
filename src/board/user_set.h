// Sets of users, for a run that covers more than one user: the value of
// KELPIE_USERS, and the walk over its users through the user index.
//
// The set is "*" (every user whose index name is not blank), "N-M" (users N
// to M, blank names included) or "*N-M" (those of N to M whose name is not
// blank). N and M are decimal digits, any value above the highest user
// number counting as that number.

#ifndef KELPIE_BOARD_USER_SET_H_
#define KELPIE_BOARD_USER_SET_H_

#include <cstddef>
#include <cstdint>

#include "board/record_layout.h"
#include "host/host.h"

namespace kelpie {

struct UserSet {
  int first = 1;         // N, as written (0 to MAX_USERS)
  int last = MAX_USERS;  // M, as written (0 to MAX_USERS)
  bool named = false;    // only the users whose index name is not blank
  friend bool operator==(const UserSet&, const UserSet&) = default;
};

// Reads a set's text into *set: false, and *set untouched, when the text is
// none of "*", "N-M" and "*N-M" (blanks included).
bool parse_user_set(const char* text, UserSet* set);

// Whether an index name (its 40 bytes) is blank: its name_length is 0, so
// that it never matches by name.
bool is_blank_name(const char* name);

// The users of a set on this index, first to last, in the index's order.
struct UserRange {
  int first, last;
  bool named;
  int members = 0;  // how many users the set holds, where it was checked
};

// Checks the set against the index (`index` open, `index_size` bytes) and
// returns its users, counted: fails with RC_NO_USER when N is above M, when
// the set has no user on this index, or when any index name is "*" (a
// caller who registered as "*" must never stand for a set). Reads the whole
// index in blocks of whole records through `scan` (`scan_size` bytes, at
// least one record); RC_IO when a block cannot be read.
UserRange check_user_set(const host::File& index, std::int64_t index_size,
                         const UserSet& set, char* scan, std::size_t scan_size);

// The users of a range one by one, reading the index in blocks through
// `scan` only where the range skips blank names.
class SetMembers {
 public:
  SetMembers(const host::File& index, const UserRange& range, char* scan,
             std::size_t scan_size)
      : index_(index),
        range_(range),
        scan_(scan),
        block_capacity_(static_cast<int>(scan_size / INDEX_RECORD_SIZE)),
        current_(range.first - 1) {}

  // Sets *user to the next user of the range: false after the last. RC_IO
  // when the index cannot be read.
  bool next(std::int16_t* user);
  // The index name (its 40 bytes) of the user that next gave last, in a
  // range of named users only.
  const char* name() const;

 private:
  const host::File& index_;
  UserRange range_;
  char* scan_;
  int block_capacity_;
  int current_;          // the user looked at last
  int block_first_ = 0;  // the user of the block's first record
  int block_records_ = 0;
};

}  // namespace kelpie

#endif  // KELPIE_BOARD_USER_SET_H_
