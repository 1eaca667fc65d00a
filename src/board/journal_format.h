// The format of USERFILE.JNL, the journal of a run that changes a set of
// users, apart from any reading or writing of it: journal.h writes, reads
// and undoes it.
//
// A journal holds, for every write that the run is about to make in
// USERFILE.DAT, the field's place and its bytes before and after, so that
// an interrupted run can be undone field by field. Its layout, every number
// least significant byte first:
//
//   header   8 bytes  the mark "KELPIEJ1" (the last byte is the version)
//            8 bytes  USERFILE.DAT's size when the journal was written
//   entries, one per write, in the order of the writes:
//            4 bytes  the field's position in USERFILE.DAT
//            1 byte   its width w (1 to 160)
//            1 byte   flags: FIRST_WRITE when no earlier write of the run
//                     changed this field of this user
//            w bytes  the field before the write
//            w bytes  the field after it
//            1 byte   w again, so that the entries can be read from the end
//   footer   4 bytes  the number of entries
//            4 bytes  the number of users
//            4 bytes  the check value: CRC-32 (that of zip and PNG) of
//                     every byte before it
//
// A journal whose check value does not match is no journal to undo:
// finished runs overwrite the check value with its complement to say so,
// and a damaged one says so by itself.

#ifndef KELPIE_BOARD_JOURNAL_FORMAT_H_
#define KELPIE_BOARD_JOURNAL_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "board/record_layout.h"

namespace kelpie::journal {

inline constexpr char MARK[8] = {'K', 'E', 'L', 'P', 'I', 'E', 'J', '1'};
inline constexpr std::size_t HEADER_SIZE = 16;
inline constexpr std::size_t FOOTER_SIZE = 12;
// The bytes of an entry besides its two copies of the field.
inline constexpr std::size_t ENTRY_OVERHEAD = 7;
constexpr int widest_field() {
  int widest = 0;
  for (const Field& f : FIELD_TABLE)
    if (f.size > widest) widest = f.size;
  return widest;
}
inline constexpr int WIDEST_FIELD = widest_field();
inline constexpr std::size_t LARGEST_ENTRY = ENTRY_OVERHEAD + 2 * WIDEST_FIELD;
inline constexpr std::uint8_t FIRST_WRITE = 0x01;

static_assert(WIDEST_FIELD < 256, "a field's width fits one byte");

constexpr std::size_t entry_size(int width) {
  return ENTRY_OVERHEAD + 2 * static_cast<std::size_t>(width);
}

// The check value, computed over the bytes as they come.
class Check {
 public:
  void add(const void* bytes, std::size_t n);
  std::uint32_t value() const { return ~crc_; }

 private:
  std::uint32_t crc_ = 0xFFFFFFFF;
};

// The check value that a finished run writes in place of the right one.
constexpr std::uint32_t invalidated(std::uint32_t check) {
  return ~check;
}

struct Entry {
  std::uint32_t pos = 0;
  int width = 0;
  bool first_write = false;
  const unsigned char* before = nullptr;  // width bytes each, in the
  const unsigned char* after = nullptr;   // encoded entry
};

struct Footer {
  std::uint32_t entries = 0;
  std::uint32_t users = 0;
  std::uint32_t check = 0;
};

void encode_header(std::int64_t data_size, unsigned char out[HEADER_SIZE]);
// Whether the bytes begin with the mark; fewer than its 8 do not.
bool has_mark(const unsigned char* bytes, std::size_t n);
// USERFILE.DAT's size as the header records it.
std::int64_t recorded_size(const unsigned char header[HEADER_SIZE]);

// Writes the entry's entry_size(width) bytes to `out`.
void encode_entry(const Entry& entry, unsigned char* out);
// The width of the entry whose last byte is `last`; 0 when it is no width
// a field has.
int width_before(unsigned char last);
// Reads the entry of entry_size(width) bytes at `bytes`, whose pointers
// then point into them: false when its two widths differ or are not a
// field's.
bool decode_entry(const unsigned char* bytes, std::size_t n, Entry* entry);
// The width of the entry that begins at `bytes` (at least its first 5
// bytes); 0 when it is no width a field has.
int width_after(const unsigned char* bytes);

void encode_footer(const Footer& footer, unsigned char out[FOOTER_SIZE]);
Footer decode_footer(const unsigned char in[FOOTER_SIZE]);
// The place of the check value in a footer.
inline constexpr std::size_t CHECK_IN_FOOTER = 8;
void encode_check(std::uint32_t check, unsigned char out[4]);

}  // namespace kelpie::journal

#endif  // KELPIE_BOARD_JOURNAL_FORMAT_H_
