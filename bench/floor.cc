// The benchmark's floor: the least a run must do to show one field of one
// user, with none of the program's code. It reads the data directory from
// SYSPATHS.CFG in the current directory (40 bytes at 80), opens the user
// index and the user data file, finds the user by number, or by name reading
// the whole index in large blocks, reads one field (field 1, the name) of
// the user's record, writes one line and exits. No search along PATH, no
// case folding of file names, no output options: what is left is the cost
// of starting a process and touching the three files.
//
// With the UID "*" it does instead the least that a run that changes every
// named user must do for one set phrase, all or nothing, in the folder of
// USERFILE.DAT, with plain system calls:
//   1. it locks the byte at 0x7FFFFFFE of USERFILE.DAT (the guard), looks
//      for USERFILE.JNL by its name and deletes a USERFILE.JN$;
//   2. it creates USERFILE.JN$ and, reading the index in the same blocks,
//      reads each named user's field 18 (2 bytes at 335), from records of
//      USERFILE.DAT read 16 at a time (the program's KELPIE_RECORD_BLOCK),
//      and writes the journal: a header with the data file's size, one entry
//      per write (the field's place, its width, its bytes before and after), a
//      footer with the CRC-32 of the whole, 32 KiB at a time; it syncs the
//      journal, renames it USERFILE.JNL and syncs the folder;
//   3. reading the journal back in blocks, for each entry it locks the
//      user's record, reads the field to see that it still holds the bytes
//      before (which shows that the field lies inside the file), writes the
//      bytes after, unlocks the record and puts the confirmation line into a 4
//      KiB buffer, which it writes out when full;
//   4. it syncs USERFILE.DAT, overwrites the journal's check value and
//      syncs it, deletes it, syncs the folder and releases the guard.
//
//   kelpie_floor UID [ignored...]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int RECORD_SIZE = 1048;
constexpr int INDEX_RECORD = 82;
constexpr int INDEX_NAME = 40;
constexpr int NAME_SIZE = 40;
constexpr int MAX_USERS = 32767;
constexpr int BLOCK_RECORDS = 3200;

char block[BLOCK_RECORDS * INDEX_RECORD];
constexpr int DATA_RECORDS = 16;
unsigned char data_block[DATA_RECORDS * RECORD_SIZE];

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

// The journal's layout: a mark and the data file's size; entries of
// place (4 bytes), width, flags, the bytes before and after, and the width
// again; a footer of the entries, the users and the check value.
constexpr int HEADER_SIZE = 16;
constexpr int FOOTER_SIZE = 12;
constexpr int FIELD_POS = 335;
constexpr int FIELD_WIDTH = 2;
constexpr int ENTRY_SIZE = 7 + 2 * FIELD_WIDTH;
constexpr int JOURNAL_BLOCK = 32768;
constexpr off_t GUARD = 0x7FFFFFFE;

unsigned char journal[JOURNAL_BLOCK];

// CRC-32 (zip's), a byte at a time.
struct Crc {
  std::uint32_t table[256];
  std::uint32_t crc = 0xFFFFFFFF;
  Crc() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit)
        c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
      table[n] = c;
    }
  }
  void add(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
  }
};

void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

bool set_lock(int fd, short type, off_t start, off_t len) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool lock_record(int data, int user, short type) {
  return set_lock(data, type, static_cast<off_t>(user - 1) * RECORD_SIZE,
                  RECORD_SIZE);
}

bool sync_folder(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// Step 2: the journal of setting field 18 of every named user to 0, in
// `fd`; its length, or 0 when a call failed. The check value is left in
// *check.
std::uint32_t write_journal(int index, int data, int count, int fd,
                            std::uint32_t* check) {
  struct stat st;
  if (fstat(data, &st) != 0) return 0;
  Crc crc;
  std::memcpy(journal, "KELPIEJ1", 8);
  put32(journal + 8, static_cast<std::uint32_t>(st.st_size));
  put32(journal + 12, static_cast<std::uint32_t>(st.st_size >> 32));
  int used = HEADER_SIZE;
  std::uint32_t written = 0, users = 0;
  // The users of the records read ahead: from held_first, held_n of them.
  const long in_file = static_cast<long>(st.st_size / RECORD_SIZE);
  int held_first = 0, held_n = 0;
  auto flush = [&] {
    crc.add(journal, used);
    if (write(fd, journal, used) != used) return false;
    written += used;
    used = 0;
    return true;
  };
  for (int first = 0; first < count; first += BLOCK_RECORDS) {
    int records = count - first < BLOCK_RECORDS ? count - first : BLOCK_RECORDS;
    ssize_t bytes = static_cast<ssize_t>(records) * INDEX_RECORD;
    if (pread(index, block, bytes, static_cast<off_t>(first) * INDEX_RECORD) !=
        bytes)
      return 0;
    for (int k = 0; k < records; ++k) {
      if (blank(block + k * INDEX_RECORD + INDEX_NAME)) continue;
      const int user = first + k + 1;
      off_t pos = static_cast<off_t>(user - 1) * RECORD_SIZE + FIELD_POS;
      if (st.st_size < pos + FIELD_WIDTH) return 0;
      if (user >= held_first + held_n) {
        long left = (in_file < count ? in_file : count) - user + 1;
        held_n = left < DATA_RECORDS ? static_cast<int>(left) : DATA_RECORDS;
        held_first = user;
        ssize_t want = static_cast<ssize_t>(held_n) * RECORD_SIZE;
        if (pread(data, data_block, want,
                  static_cast<off_t>(user - 1) * RECORD_SIZE) != want)
          return 0;
      }
      if (used + ENTRY_SIZE > JOURNAL_BLOCK && !flush()) return 0;
      unsigned char* e = journal + used;
      put32(e, static_cast<std::uint32_t>(pos));
      e[4] = FIELD_WIDTH;
      e[5] = 1;  // the first write of this field
      std::memcpy(e + 6,
                  data_block + (user - held_first) * RECORD_SIZE + FIELD_POS,
                  FIELD_WIDTH);
      std::memset(e + 6 + FIELD_WIDTH, 0, FIELD_WIDTH);
      e[6 + 2 * FIELD_WIDTH] = FIELD_WIDTH;
      used += ENTRY_SIZE;
      ++users;
    }
  }
  if (used + FOOTER_SIZE > JOURNAL_BLOCK && !flush()) return 0;
  put32(journal + used, users);
  put32(journal + used + 4, users);
  crc.add(journal, used + 8);
  *check = ~crc.crc;
  put32(journal + used + 8, *check);
  used += FOOTER_SIZE;
  if (write(fd, journal, used) != used) return 0;
  return written + used;
}

// Step 3: the writes the journal in `fd` (of `length` bytes) holds.
int make_writes(int data, int fd, std::uint32_t length) {
  static const char LINE[] = "0 :User record field 18 successfully updated!\n";
  constexpr int LINE_SIZE = sizeof LINE - 1;
  char out[4096];
  int used = 0;
  std::uint32_t end = length - FOOTER_SIZE;
  std::uint32_t at = HEADER_SIZE;
  while (at < end) {
    std::uint32_t want = end - at < JOURNAL_BLOCK ? end - at : JOURNAL_BLOCK;
    want -= want % ENTRY_SIZE;
    if (pread(fd, journal, want, at) != static_cast<ssize_t>(want))
      return fail("short journal\n");
    for (std::uint32_t k = 0; k < want; k += ENTRY_SIZE) {
      const unsigned char* e = journal + k;
      off_t pos = get32(e);
      int user = static_cast<int>(pos / RECORD_SIZE) + 1;
      unsigned char now[FIELD_WIDTH];
      if (!lock_record(data, user, F_WRLCK) ||
          pread(data, now, FIELD_WIDTH, pos) != FIELD_WIDTH ||
          std::memcmp(now, e + 6, FIELD_WIDTH) != 0 ||
          pwrite(data, e + 6 + FIELD_WIDTH, FIELD_WIDTH, pos) != FIELD_WIDTH ||
          !lock_record(data, user, F_UNLCK))
        return fail("write failed\n");
      if (used + LINE_SIZE > static_cast<int>(sizeof out)) {
        if (write(1, out, used) != used) return fail("write failed\n");
        used = 0;
      }
      std::memcpy(out + used, LINE, LINE_SIZE);
      used += LINE_SIZE;
    }
    at += want;
  }
  if (used > 0 && write(1, out, used) != used) return fail("write failed\n");
  return 0;
}

// Sets field 18 of every named user to 0, all or nothing (the steps above).
// A failure leaves what it leaves: the floor is timed only on runs that
// succeed.
int every_user(const char* dir, int index, int data, int count) {
  char fresh[64], whole[64], folder[64];
  std::strcpy(fresh, dir);
  std::strcat(fresh, "/USERFILE.JN$");
  std::strcpy(whole, dir);
  std::strcat(whole, "/USERFILE.JNL");
  std::strcpy(folder, dir);
  std::strcat(folder, "/");

  if (!set_lock(data, F_WRLCK, GUARD, 1)) return fail("guard held\n");
  int found = open(whole, O_RDONLY | O_CLOEXEC);
  if (found >= 0) return fail("a journal was left\n");
  unlink(fresh);
  int fd =
      open(fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail("no journal\n");
  std::uint32_t check = 0;
  std::uint32_t length = write_journal(index, data, count, fd, &check);
  if (length == 0 || fsync(fd) != 0 || std::rename(fresh, whole) != 0 ||
      !sync_folder(folder))
    return fail("journal not written\n");

  int code = make_writes(data, fd, length);
  if (code != 0) return code;

  unsigned char invalid[4];
  put32(invalid, ~check);
  if (fsync(data) != 0 || pwrite(fd, invalid, 4, length - 4) != 4 ||
      fsync(fd) != 0)
    return fail("sync failed\n");
  close(fd);
  unlink(whole);
  sync_folder(folder);
  if (!set_lock(data, F_UNLCK, GUARD, 1)) return fail("guard kept\n");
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

  if (std::strcmp(uid, "*") == 0) return every_user(dir, index, data, count);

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
