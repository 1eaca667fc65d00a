// The lookup of a run's user in the user index USERFILE.IDX.
//
// The index is a sequence of 82-byte records with no header; record k
// belongs to user k + 1 and holds the user's name at bytes 40 to 79 (see
// record_layout.h).

#ifndef KELPIE_BOARD_USER_INDEX_H_
#define KELPIE_BOARD_USER_INDEX_H_

#include <cstddef>
#include <cstdint>

#include "board/record_layout.h"
#include "host/host.h"

namespace kelpie {

// Turns a user identifier into a user number. All digits (or empty): the
// number modulo 65536 as a signed 16-bit number. Otherwise a name: its
// first 40 bytes, compared with each index name by their significant bytes
// (name_length: trailing blanks, controls and byte 255 do not count, bytes
// 128 to 254 do) with A to Z folded; the first record that matches wins,
// and a blank name matches none. A number above the index's record count, or a
// name that matches nothing, fails with RC_NO_USER; 0 and negative numbers
// pass (their field commands fail later). `index` is the open USERFILE.IDX
// and `index_size` its size in bytes. A name is looked for in blocks of
// whole index records read into `scan`, `scan_size` bytes that hold at least
// one record; a larger buffer takes fewer reads.
std::int16_t resolve_user(const host::File& index, std::int64_t index_size,
                          const char* uid, char* scan, std::size_t scan_size);

}  // namespace kelpie

#endif  // KELPIE_BOARD_USER_INDEX_H_
