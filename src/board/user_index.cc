#include "board/user_index.h"

#include <cstring>
#include <memory>

#include "board/text.h"
#include "driver/finish.h"

namespace kelpie {
namespace {

// Records read per block in the name scan: a large index costs a few reads,
// never one per record.
constexpr int BLOCK_RECORDS = 3200;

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

// Index k + 1 of the first record whose name equals the key, or 0.
int find_name(host::Host& host, host::File& index, int count, const char* key) {
  auto block = std::make_unique<char[]>(BLOCK_RECORDS * INDEX_RECORD_SIZE);
  for (int first = 0; first < count; first += BLOCK_RECORDS) {
    int records = count - first < BLOCK_RECORDS ? count - first : BLOCK_RECORDS;
    std::size_t bytes = static_cast<std::size_t>(records) * INDEX_RECORD_SIZE;
    if (!host.seek(index,
                   static_cast<std::int64_t>(first) * INDEX_RECORD_SIZE) ||
        host.read(index, block.get(), bytes) != bytes) {
      host.close(index);
      fail(RC_IO);
    }
    for (int k = 0; k < records; ++k) {
      char name[INDEX_NAME_SIZE + 2] = {};
      std::memcpy(name, block.get() + k * INDEX_RECORD_SIZE + INDEX_NAME_OFFSET,
                  INDEX_NAME_SIZE);
      trim_right(name);
      to_lower_ascii(name);
      if (std::strcmp(name, key) == 0) return first + k + 1;
    }
  }
  return 0;
}

}  // namespace

std::int16_t resolve_user(host::Host& host, const std::string& index_path,
                          const char* uid) {
  host::File index;
  if (!host.open(index_path, host::OpenMode::kRead, &index)) fail(RC_NO_FILES);
  if (!host.seek_end(index)) {
    host.close(index);
    fail(RC_IO);
  }
  std::int64_t records = index.pos / INDEX_RECORD_SIZE;
  int count = records > MAX_USERS ? MAX_USERS : static_cast<int>(records);

  std::int16_t user;
  if (is_number(uid)) {
    user = number_of(uid);
  } else {
    char key[INDEX_NAME_SIZE + 2] = {};
    std::strncpy(key, uid, INDEX_NAME_SIZE);
    trim_right(key);
    to_lower_ascii(key);
    int found = find_name(host, index, count, key);
    if (found == 0) {
      host.close(index);
      fail(RC_NO_USER);
    }
    user = static_cast<std::int16_t>(found);
  }
  host.close(index);
  // Record k belongs to user k + 1, so the last record is a user too.
  if (user > count) fail(RC_NO_USER);
  return user;
}

}  // namespace kelpie
