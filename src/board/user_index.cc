#include "board/user_index.h"

#include <cstring>

#include "result_code.h"

namespace kelpie {
namespace {

// Records read per block in the name scan: a large index costs a few reads,
// never one per record.
constexpr int BLOCK_RECORDS = 3200;

// Replaces "A" to "Z" by "a" to "z", in place, up to the terminating zero.
void to_lower_ascii(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 32);
}

// Walking back from the terminating zero, replaces every byte below 33 as a
// signed 8-bit number (controls, the space, bytes 128 to 255) by a zero byte,
// and stops at the first byte from "!" to code 127 or at the start.
void trim_right(char* text) {
  for (char* p = text + std::strlen(text); p > text;) {
    --p;
    if (static_cast<signed char>(*p) >= 33) return;
    *p = '\0';
  }
}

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

// Whether an index name equals the key, which is already trimmed and in
// lower case: the name, read in lower case, begins with the key, and only
// bytes that trimming removes follow it up to its end.
bool name_matches(const char* name, const char* key, std::size_t key_length) {
  std::size_t i = 0;
  for (; i < key_length; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != key[i]) return false;
  }
  for (; i < INDEX_NAME_SIZE && name[i] != '\0'; ++i)
    if (static_cast<signed char>(name[i]) >= 33) return false;
  return true;
}

// Index k + 1 of the first record whose name equals the key, or 0.
int find_name(const host::File& index, int count, const char* key) {
  std::size_t key_length = std::strlen(key);
  // A buffer of fixed size, so that the lookup cannot run out of memory.
  static char block_buffer[BLOCK_RECORDS * INDEX_RECORD_SIZE];
  char* const block = block_buffer;
  for (int first = 0; first < count; first += BLOCK_RECORDS) {
    int records = count - first < BLOCK_RECORDS ? count - first : BLOCK_RECORDS;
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

std::int16_t resolve_user(host::File index, const char* uid) {
  std::int64_t size = 0;
  if (index.host().size(index.handle(), &size) != 0) fail(RC_IO);
  std::int64_t records = size / INDEX_RECORD_SIZE;
  int count = records > MAX_USERS ? MAX_USERS : static_cast<int>(records);

  std::int16_t user;
  if (is_number(uid)) {
    user = number_of(uid);
  } else {
    char key[INDEX_NAME_SIZE + 2] = {};
    std::strncpy(key, uid, INDEX_NAME_SIZE);
    trim_right(key);
    to_lower_ascii(key);
    int found = find_name(index, count, key);
    if (found == 0) fail(RC_NO_USER);
    user = static_cast<std::int16_t>(found);
  }
  // Record k belongs to user k + 1, so the last record is a user too.
  if (user > count) fail(RC_NO_USER);
  return user;
}

}  // namespace kelpie
