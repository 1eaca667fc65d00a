// The benchmark's floor: the least a run must do to show one field of one
// user, with none of the program's code. It reads the data directory from
// SYSPATHS.CFG in the current directory (40 bytes at 80), opens the user
// index and the user data file, finds the user by number, or by name reading
// the whole index in large blocks, reads one field (field 1, the name) of
// the user's record, writes one line and exits. No search along PATH, no
// case folding of file names, no output options: what is left is the cost
// of starting a process and touching the three files.
//
// With the UID "*" it does instead the least that a run over every named
// user must do for one set phrase: it reads the index in the same blocks,
// and for each user whose name is not blank it locks the user's record,
// asks the file's size, writes the two bytes of field 18, unlocks the
// record and puts the confirmation line into a 4 KiB buffer, which it
// writes out when full.
//
//   kelpie_floor UID [ignored...]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int RECORD_SIZE = 1048;
constexpr int INDEX_RECORD = 82;
constexpr int INDEX_NAME = 40;
constexpr int NAME_SIZE = 40;
constexpr int MAX_USERS = 32767;
constexpr int BLOCK_RECORDS = 3200;

char block[BLOCK_RECORDS * INDEX_RECORD];

int fail(const char* what) {
  ssize_t ignored = write(2, what, std::strlen(what));
  (void)ignored;
  return 3;
}

// Length of a name of at most n bytes: up to its first zero byte, less the
// bytes below 33 (as signed bytes) at its end.
int name_length(const char* p, int n) {
  int len = static_cast<int>(strnlen(p, n));
  while (len > 0 && static_cast<signed char>(p[len - 1]) < 33) --len;
  return len;
}

// Whether an index name of NAME_SIZE bytes, trimmed and in lower case,
// equals the key (trimmed and in lower case too). Most names differ within
// the first few bytes, so they are compared before anything is trimmed.
bool same_name(const char* name, const char* key, int key_len) {
  int i = 0;
  for (; i < key_len; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != key[i]) return false;
  }
  for (; i < NAME_SIZE && name[i] != '\0'; ++i)
    if (static_cast<signed char>(name[i]) >= 33) return false;
  return true;
}

// User number of the first index record holding the name, or 0.
int find_name(int index, int count, const char* uid) {
  char key[NAME_SIZE + 1] = {};
  std::strncpy(key, uid, NAME_SIZE);
  int key_len = name_length(key, NAME_SIZE);
  for (int i = 0; i < key_len; ++i)
    if (key[i] >= 'A' && key[i] <= 'Z') key[i] = static_cast<char>(key[i] + 32);
  for (int first = 0; first < count; first += BLOCK_RECORDS) {
    int records = count - first < BLOCK_RECORDS ? count - first : BLOCK_RECORDS;
    ssize_t bytes = static_cast<ssize_t>(records) * INDEX_RECORD;
    if (pread(index, block, bytes, static_cast<off_t>(first) * INDEX_RECORD) !=
        bytes)
      return -1;
    for (int k = 0; k < records; ++k) {
      const char* name = block + k * INDEX_RECORD + INDEX_NAME;
      if (same_name(name, key, key_len)) return first + k + 1;
    }
  }
  return 0;
}

// Whether an index name is blank: nothing left of it once it ends at its
// first zero byte and loses from its end the bytes 0 to 32 and 255.
bool blank(const char* name) {
  int len = static_cast<int>(strnlen(name, NAME_SIZE));
  while (len > 0 && (static_cast<unsigned char>(name[len - 1]) <= 32 ||
                     static_cast<unsigned char>(name[len - 1]) == 255))
    --len;
  return len == 0;
}

bool lock_record(int data, int user, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(user - 1) * RECORD_SIZE;
  lock.l_len = RECORD_SIZE;
  return fcntl(data, F_OFD_SETLK, &lock) == 0;
}

// Sets field 18 (2 bytes at 335) of every named user to 0.
int every_user(int index, int data, int count) {
  static const char LINE[] = "0 :User record field 18 successfully updated!\n";
  constexpr int LINE_SIZE = sizeof LINE - 1;
  char out[4096];
  int used = 0;
  const char zero[2] = {};
  for (int first = 0; first < count; first += BLOCK_RECORDS) {
    int records = count - first < BLOCK_RECORDS ? count - first : BLOCK_RECORDS;
    ssize_t bytes = static_cast<ssize_t>(records) * INDEX_RECORD;
    if (pread(index, block, bytes, static_cast<off_t>(first) * INDEX_RECORD) !=
        bytes)
      return fail("short index\n");
    for (int k = 0; k < records; ++k) {
      if (blank(block + k * INDEX_RECORD + INDEX_NAME)) continue;
      int user = first + k + 1;
      off_t pos = static_cast<off_t>(user - 1) * RECORD_SIZE + 335;
      struct stat st;
      if (!lock_record(data, user, F_WRLCK) || fstat(data, &st) != 0 ||
          st.st_size < pos + 2 || pwrite(data, zero, 2, pos) != 2 ||
          !lock_record(data, user, F_UNLCK))
        return fail("write failed\n");
      if (used + LINE_SIZE > static_cast<int>(sizeof out)) {
        if (write(1, out, used) != used) return fail("write failed\n");
        used = 0;
      }
      std::memcpy(out + used, LINE, LINE_SIZE);
      used += LINE_SIZE;
    }
  }
  if (used > 0 && write(1, out, used) != used) return fail("write failed\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: kelpie_floor UID\n");
  const char* uid = argv[1];

  int config = open("SYSPATHS.CFG", O_RDONLY | O_CLOEXEC);
  if (config < 0) return fail("no SYSPATHS.CFG\n");
  char dir[NAME_SIZE + 1] = {};
  if (pread(config, dir, NAME_SIZE, 80) != NAME_SIZE)
    return fail("short SYSPATHS.CFG\n");
  close(config);
  dir[name_length(dir, NAME_SIZE)] = '\0';
  for (char* p = dir; *p != '\0'; ++p)
    if (*p == '\\') *p = '/';

  char path[64];
  std::strcpy(path, dir);
  std::strcat(path, "/USERFILE.IDX");
  int index = open(path, O_RDONLY | O_CLOEXEC);
  std::strcpy(path, dir);
  std::strcat(path, "/USERFILE.DAT");
  int data = open(path, O_RDWR | O_CLOEXEC);
  if (index < 0 || data < 0) return fail("no user files\n");

  struct stat st;
  if (fstat(index, &st) != 0) return fail("no index size\n");
  long records = st.st_size / INDEX_RECORD;
  int count = records > MAX_USERS ? MAX_USERS : static_cast<int>(records);

  if (std::strcmp(uid, "*") == 0) return every_user(index, data, count);

  bool number = true;
  int user = 0;
  for (const char* p = uid; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') number = false;
    user = (user * 10 + (*p - '0')) & 0xFFFF;
  }
  if (!number) user = find_name(index, count, uid);
  if (user < 1 || user > count) return fail("user not found\n");
  close(index);

  char line[NAME_SIZE + 3] = "0 ";
  if (pread(data, line + 2, NAME_SIZE,
            static_cast<off_t>(user - 1) * RECORD_SIZE) != NAME_SIZE)
    return fail("short user record\n");
  int len = static_cast<int>(strnlen(line + 2, NAME_SIZE));
  line[2 + len] = '\n';
  if (write(1, line, 3 + len) != 3 + len) return fail("write failed\n");
  close(data);
  return 0;
}
