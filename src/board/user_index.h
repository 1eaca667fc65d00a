// The user index USERFILE.IDX and the lookup of a run's user.
//
// The index is a sequence of 82-byte records with no header; record k
// belongs to user k + 1 and holds the user's name at bytes 40 to 79.

#ifndef KELPIE_BOARD_USER_INDEX_H_
#define KELPIE_BOARD_USER_INDEX_H_

#include <cstdint>
#include <string>

#include "host/host.h"

namespace kelpie {

inline constexpr int INDEX_RECORD_SIZE = 82;
inline constexpr int INDEX_NAME_OFFSET = 40;
inline constexpr int INDEX_NAME_SIZE = 40;
// The highest user number; an index with more records is read up to here.
inline constexpr int MAX_USERS = 32767;

// Turns a user identifier into a user number. All digits (or empty): the
// number modulo 65536 as a signed 16-bit number. Otherwise a name, compared
// with the index names without regard to trailing blanks or case; the first
// record that matches wins. A number above the index's record count, or a
// name that matches nothing, fails with RC_NO_USER; 0 and negative numbers
// pass (their field commands fail later). `index` is the open USERFILE.IDX,
// which closes when the lookup ends.
std::int16_t resolve_user(host::File index, const char* uid);

}  // namespace kelpie

#endif  // KELPIE_BOARD_USER_INDEX_H_
