#include "board/user_index.h"

#include "dos_text.h"
#include "result_code.h"

namespace kelpie {
namespace {

bool is_number(const char* uid) {
  for (; *uid != '\0'; ++uid)
    if (*uid < '0' || *uid > '9') return false;
  return true;
}

std::int16_t number_of(const char* uid) {
  std::uint16_t value = 0;
  for (; *uid != '\0'; ++uid)
    value = static_cast<std::uint16_t>(value * 10 + (*uid - '0'));
  return static_cast<std::int16_t>(value);
}

// Whether an index name equals the key, whose significant bytes are in
// lower case: the name, read in lower case where it lies, begins with the
// key, and nothing significant follows it. The first byte that differs ends
// the comparison, so most names cost one byte.
bool name_matches(const char* name, const char* key, std::size_t key_length) {
  for (std::size_t i = 0; i < key_length; ++i)
    if (to_lower_ascii(name[i]) != key[i]) return false;
  return name_length(name + key_length, INDEX_NAME_SIZE - key_length) == 0;
}

// Index k + 1 of the first record whose name equals the key, or 0. The
// records are read in blocks that fill the buffer: a large index costs a
// few reads, never one per record.
int find_name(const host::File& index, int count, const char* key,
              std::size_t key_length, char* block, std::size_t block_size) {
  const int block_records = static_cast<int>(block_size / INDEX_RECORD_SIZE);
  for (int first = 0; first < count; first += block_records) {
    int records = count - first < block_records ? count - first : block_records;
    std::size_t bytes = static_cast<std::size_t>(records) * INDEX_RECORD_SIZE;
    if (!index.read_exactly(
            static_cast<std::int64_t>(first) * INDEX_RECORD_SIZE, block, bytes))
      fail(RC_IO);
    for (int k = 0; k < records; ++k) {
      const char* name = block + k * INDEX_RECORD_SIZE + INDEX_NAME_OFFSET;
      if (name_matches(name, key, key_length)) return first + k + 1;
    }
  }
  return 0;
}

}  // namespace

std::int16_t resolve_user(const host::File& index, std::int64_t index_size,
                          const char* uid, char* scan, std::size_t scan_size) {
  std::int64_t records = index_size / INDEX_RECORD_SIZE;
  int count = records > MAX_USERS ? MAX_USERS : static_cast<int>(records);

  std::int16_t user;
  if (is_number(uid)) {
    user = number_of(uid);
  } else {
    // A blank name (blanks alone, say) is no user's.
    std::size_t key_length = name_length(uid, INDEX_NAME_SIZE);
    if (key_length == 0) fail(RC_NO_USER);
    char key[INDEX_NAME_SIZE];
    for (std::size_t i = 0; i < key_length; ++i)
      key[i] = to_lower_ascii(uid[i]);
    int found = find_name(index, count, key, key_length, scan, scan_size);
    if (found == 0) fail(RC_NO_USER);
    user = static_cast<std::int16_t>(found);
  }
  // Record k belongs to user k + 1, so the last record is a user too.
  if (user > count) fail(RC_NO_USER);
  return user;
}

}  // namespace kelpie
