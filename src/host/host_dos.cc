// The system calls on DOS: each Host call is one DOS service (int 21h), or
// the few that one outcome needs, made through dos_services.h. DOS resolves
// drives, current directories, "." and "..", case and 8.3 names itself, so
// every path goes to it as it stands. Board files are binary; output files
// and the standard streams get lines ending in carriage return and line
// feed.
//
// What DOS needs beyond the other hosts: board files are opened with an
// explicit sharing mode (deny none), so that they coexist with the board's
// own opens; a file that lands on one of the handles 0 to 4, which a parent
// may have closed, is moved above them; the temporary output file is removed
// when it is closed; Ctrl-C only counts, and the run asks the count; a
// file's identity is its canonical name (TRUENAME), numbered in the order
// first met.

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_services.h"
#include "host/host.h"
#include "runtime/command_line.h"

namespace kelpie::host {
namespace {

using dos::Registers;

// DOS functions, in AH.
enum Function : std::uint8_t {
  DISK_RESET = 0x0D,
  SET_DTA = 0x1A,
  CURRENT_DRIVE = 0x19,
  GET_TIME = 0x2C,
  CREATE = 0x3C,
  OPEN = 0x3D,
  CLOSE = 0x3E,
  READ = 0x3F,
  WRITE = 0x40,
  DELETE = 0x41,
  SEEK = 0x42,
  IOCTL = 0x44,
  DUPLICATE = 0x45,
  CURRENT_DIRECTORY = 0x47,
  FIND_FIRST = 0x4E,
  FIND_NEXT = 0x4F,
  RENAME = 0x56,
  CREATE_NEW = 0x5B,
  LOCK = 0x5C,
  TRUENAME = 0x60,
  COMMIT = 0x68,
};

// Access and sharing modes of function 3Dh.
constexpr std::uint16_t READ_ONLY = 0x00, WRITE_ONLY = 0x01, READ_WRITE = 0x02;
constexpr std::uint16_t DENY_NONE = 0x40;
// Every kind of entry that find-first can report but a volume label.
constexpr std::uint16_t EVERY_ATTRIBUTE = 0x37;
// In IOCTL 4400h's answer: a device, not a file, and of the devices the
// console's output (the console's input is bit 0; a file has its drive
// there).
constexpr std::uint16_t IS_DEVICE = 0x80, CONSOLE_OUTPUT = 0x02;
constexpr Handle LAST_LOW_HANDLE = 4;  // 0 to 4 are the standard ones
constexpr std::size_t CHUNK = 0x4000;  // bytes per read or write call

std::uint16_t ah(Function f) {
  return static_cast<std::uint16_t>(f << 8);
}

// The registers of a call of `f`, with AL.
Registers call_of(Function f, std::uint8_t al = 0) {
  Registers r;
  r.ax = ah(f) | al;
  return r;
}

// A name for DS:DX or DS:SI; DOS only reads it.
void* name_address(const std::string& name) {
  return const_cast<char*>(name.c_str());
}

// The zero-ended text in a buffer of DOS's, at most `size` bytes.
std::string_view text_in(const char* buf, std::size_t size) {
  const void* zero = std::memchr(buf, '\0', size);
  return std::string_view(buf, zero == nullptr
                                   ? size
                                   : static_cast<std::size_t>(
                                         static_cast<const char*>(zero) - buf));
}

std::string text_of(const char* buf, std::size_t size) {
  return std::string(text_in(buf, size));
}

bool call_ok(Registers& r) {
  dos::call(r);
  return !r.carry;
}

// "No such entry" on DOS: a missing file or folder, no more matches, or a
// drive that is not ready (which the critical-error handler fails).
bool is_missing(std::uint16_t error) {
  switch (error) {
    case dos::FILE_NOT_FOUND:
    case dos::PATH_NOT_FOUND:
    case dos::NO_MORE_FILES:
    case dos::NOT_READY:
    case dos::FAIL_ON_INT24:
      return true;
    default:
      return false;
  }
}

// A name as DOS keeps it: at most eight characters before the first dot
// and three after it, with the blanks at the end of each part dropped.
std::string short_name(const char* name) {
  char kept[8 + 1 + 3];
  std::size_t n = 0, taken = 0, most = 8;
  auto drop_blanks = [&] {
    while (n > 0 && kept[n - 1] == ' ') --n;
  };
  for (; *name != '\0'; ++name) {
    if (*name == '.' && most == 8) {
      drop_blanks();
      kept[n++] = '.';
      taken = 0;
      most = 3;
    } else if (taken < most) {
      kept[n++] = *name;
      ++taken;
    }
  }
  drop_blanks();
  if (n > 0 && kept[n - 1] == '.') --n;
  return std::string(kept, n);
}

// What follows the last backslash, slash or drive's colon.
const char* last_name(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
  return last;
}

bool has_wildcard(const char* name) {
  for (; *name != '\0'; ++name)
    if (*name == '?' || *name == '*') return true;
  return false;
}

class DosHost : public Host {
 public:
  Opened open(const std::string& path, OpenMode mode, Handle* handle) override {
    Registers r;
    switch (mode) {
      case OpenMode::READ:
        r = open_call(path, READ_ONLY);
        break;
      case OpenMode::UPDATE:
        r = open_call(path, READ_WRITE);
        break;
      case OpenMode::CREATE:
        // An existing file (or device) is opened, not emptied: function 3Ch
        // would empty it, so it only makes a missing one.
        r = open_call(path, WRITE_ONLY);
        if (r.carry && r.ax == dos::FILE_NOT_FOUND)
          r = create_call(CREATE, path);
        break;
      case OpenMode::CREATE_EXCLUSIVE:
      case OpenMode::CREATE_NEW_FILE:
        r = create_call(CREATE_NEW, path);
        if (r.carry &&
            (r.ax == dos::FILE_EXISTS ||
             (r.ax == dos::ACCESS_DENIED && entry(path) == Entry::EXISTS)))
          return Opened::EXISTS;  // a file, or a folder, of that name
        break;
    }
    if (r.carry) {
      // The read-only attribute, a CD-ROM or a read-only network drive
      // refuses access (5), a write-protected disk says so (19).
      if (mode == OpenMode::UPDATE &&
          (r.ax == dos::ACCESS_DENIED || r.ax == dos::WRITE_PROTECTED))
        return Opened::READ_ONLY;
      return is_missing(r.ax) ? Opened::MISSING : Opened::REFUSED;
    }
    Handle opened = r.ax;
    // The temporary file is known from its creation on: a move above the
    // low handles that fails removes it, and its close does once it moved.
    bool temporary = mode == OpenMode::CREATE_EXCLUSIVE;
    if (temporary) {
      temp_handle_ = opened;
      temp_name_ = path;
    }
    if (opened <= LAST_LOW_HANDLE && !move_above_low_handles(&opened)) {
      if (temporary) {
        temp_handle_ = NO_HANDLE;  // closed by the move
        remove_temp_file();
      }
      return Opened::REFUSED;
    }
    if (temporary) temp_handle_ = opened;
    remember(opened, path);
    *handle = opened;
    return Opened::OPENED;
  }

  // Find-first, which sees every kind of entry; the callers ask it only to
  // explain an open that failed, since an open by name is what DOS answers
  // most surely (DOSBox's search misses folders made after it started).
  Entry entry(const std::string& path) override {
    Registers r = find_first(path);
    if (!r.carry) return Entry::EXISTS;
    return is_missing(r.ax) ? Entry::MISSING : Entry::REFUSED;
  }

  // Standard output and standard error are never compared with the board
  // files (they have no name): nothing needs an identity without an open.
  bool identity(const std::string&, FileInfo*) override { return false; }

  // The last name of TRUENAME's answer, or of the name as written where DOS
  // gives none, cut to 8.3 as DOS cuts it when it opens the file. A wildcard
  // in the last name as written names no one file.
  bool opened_name(const std::string& path, std::string* name) override {
    if (has_wildcard(last_name(path.c_str()))) return false;
    char canonical[128] = {};
    Registers r = call_of(TRUENAME);
    r.ds_si = name_address(path);
    r.es_di = canonical;
    *name = short_name(last_name(call_ok(r) ? canonical : path.c_str()));
    return true;
  }

  bool handle_name(Handle, std::string*) override { return false; }

  Opened create_unnamed(Handle*) override { return Opened::UNSUPPORTED; }

  // The inherited standard handles have no name, so DOS cannot tell what
  // file they are: info answers false for them, and they are never taken
  // for one of the board's files.
  bool info(Handle handle, FileInfo* info) override {
    if (handle <= LAST_LOW_HANDLE) return false;
    bool ok = false;
    const Registers r = device_information(handle, &ok);
    if (!ok) return false;
    info->regular = (r.dx & IS_DEVICE) == 0;
    identify(handle, info);
    info->size = 0;
    if (!info->regular) return true;
    // The size is where the end is; the position is kept.
    std::uint32_t here = 0, end = 0;
    if (!seek(handle, 1, 0, &here) || !seek(handle, 2, 0, &end) ||
        !seek(handle, 0, here, &here))
      return false;
    info->size = end;
    return true;
  }

  // Under SHARE, bytes that another program locked cannot be read while it
  // holds them: DOS answers error 33.
  Read read_at(Handle handle, std::int64_t pos, void* buf, std::size_t n,
               std::size_t* got) override {
    *got = 0;
    if (!seek_to(handle, pos)) return Read::FAILED;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      std::size_t part = n - *got < CHUNK ? n - *got : CHUNK;
      Registers r = call_of(READ);
      r.bx = static_cast<std::uint16_t>(handle);
      r.cx = static_cast<std::uint16_t>(part);
      r.ds_dx = p + *got;
      if (!call_ok(r))
        return r.ax == dos::LOCK_VIOLATION ? Read::BUSY : Read::FAILED;
      if (r.ax == 0) break;
      *got += r.ax;
    }
    return Read::DONE;
  }

  bool write_at(Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override {
    return seek_to(handle, pos) && write_all(handle, buf, n);
  }

  // Output files and the standard streams are text: each line feed is
  // written as carriage return and line feed.
  bool append(Handle handle, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    const char* end = p + n;
    char line[256];
    std::size_t used = 0;
    while (p != end) {
      if (sizeof line - used < 2) {
        if (!write_all(handle, line, used)) return false;
        used = 0;
      }
      if (*p == '\n') {
        line[used++] = '\r';
        line[used++] = *p++;
        continue;
      }
      // The bytes up to the next line feed, as many as the buffer holds.
      const void* feed =
          std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      auto run = static_cast<std::size_t>(
          (feed != nullptr ? static_cast<const char*>(feed) : end) - p);
      if (run > sizeof line - used) run = sizeof line - used;
      std::memcpy(line + used, p, run);
      used += run;
      p += run;
    }
    return write_all(handle, line, used);
  }

  // A write of no bytes cuts the file where the position is.
  bool truncate(Handle handle) override {
    if (!seek_to(handle, 0)) return false;
    Registers r = call_of(WRITE);
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = 0;
    return call_ok(r);
  }

  // Function 5Ch, which DOS answers only where SHARE is loaded.
  Locked try_lock(Handle handle, std::int64_t pos, std::int64_t n) override {
    switch (lock_call(0x00, handle, pos, n)) {
      case 0:
        return Locked::LOCKED;
      case dos::INVALID_FUNCTION:
        return Locked::NO_LOCKS;
      case dos::LOCK_VIOLATION:
        return Locked::BUSY;
      default:  // a full SHARE table (36) among them
        return Locked::FAILED;
    }
  }

  // Function 5Ch with AL=1, on the bytes that the lock took.
  Unlocked unlock(Handle handle, std::int64_t pos, std::int64_t n) override {
    switch (lock_call(0x01, handle, pos, n)) {
      case 0:
        return Unlocked::UNLOCKED;
      case dos::INVALID_FUNCTION:
        return Unlocked::NO_LOCKS;
      default:
        return Unlocked::FAILED;
    }
  }

  // Function 68h, which DOS 3.3 and later offer.
  bool sync(Handle handle) override {
    Registers r = call_of(COMMIT);
    r.bx = static_cast<std::uint16_t>(handle);
    return call_ok(r) || r.ax == dos::INVALID_FUNCTION;
  }

  // DOS's clock moves in steps of about 55 ms, so each pause waits until a
  // deadline that runs on from the last one: many short pauses in a row
  // last as long as they add up to.
  // It runs on clock_ms, which passes midnight.
  void pause(int milliseconds) override {
    std::int64_t now = clock_ms();
    // A pause ends at its deadline or just after it, so a deadline ahead of
    // the clock or long past starts the count afresh.
    if (deadline_ < 0 || deadline_ > now || now - deadline_ > 1000)
      deadline_ = now;
    deadline_ += milliseconds;
    while (now < deadline_) now = clock_ms();
  }

  bool close(Handle handle) override {
    Registers r = call_of(CLOSE);
    r.bx = static_cast<std::uint16_t>(handle);
    bool closed = call_ok(r);
    forget(handle);
    if (handle == temp_handle_) {
      temp_handle_ = NO_HANDLE;
      remove_temp_file();
    }
    return closed;
  }

  // Inherited handles without a name: they are never one of the board files.
  Handle std_output() override { return 1; }
  Handle std_error() override { return 2; }
  // A handle that the parent closed is no handle at all to DOS.
  bool open_at_start(Handle stream) override {
    bool ok = false;
    const Registers r = device_information(stream, &ok);
    return ok || r.ax != dos::INVALID_HANDLE;
  }

  // There is one console, which every handle of the console device writes to.
  Terminal terminal(Handle stream, Handle other) override {
    if (!console(stream)) return Terminal::NONE;
    return console(other) ? Terminal::SHARED : Terminal::APART;
  }

  bool current_drive(char* letter) override {
    Registers r = call_of(CURRENT_DRIVE);
    dos::call(r);
    std::uint8_t drive = r.ax & 0xFF;
    if (drive > 25) return false;
    *letter = static_cast<char>('A' + drive);
    return true;
  }

  bool drive_directory(char letter, std::string* dir) override {
    char upper = static_cast<char>(letter & ~0x20);
    if (upper < 'A' || upper > 'Z') return false;
    char path[64 + 1] = {};  // DOS writes at most 64 bytes
    Registers r = call_of(CURRENT_DIRECTORY);
    r.dx = static_cast<std::uint16_t>(upper - 'A' + 1);
    r.ds_si = path;
    if (!call_ok(r)) return false;
    *dir = std::string{upper, ':', '\\'} + path;
    return true;
  }

  // From the copy of the environment block that the process was given.
  const char* env(const char* name) override {
    std::size_t size = 0;
    const char* block = dos::environment_block(&size);
    return rt::env_value(block, size, name);
  }

  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    names->clear();
    std::string pattern = dir;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
      pattern += '\\';
    pattern += "*.*";
    Registers r = find_first(pattern);
    if (r.carry)
      return r.ax == dos::FILE_NOT_FOUND || r.ax == dos::NO_MORE_FILES;
    do {
      std::string name = text_of(found_ + FOUND_NAME, FOUND_NAME_SIZE);
      if (name != "." && name != "..") names->push_back(name);
      r = call_of(FIND_NEXT);
    } while (call_ok(r));
    return r.ax == dos::NO_MORE_FILES;
  }

  bool remove(const std::string& path) override {
    Registers r = call_of(DELETE);
    r.ds_dx = name_address(path);
    return call_ok(r);
  }

  // Function 56h renames only to a free name: a file of the new name is
  // deleted first.
  bool rename(const std::string& from, const std::string& to) override {
    Registers r = call_of(DELETE);
    r.ds_dx = name_address(to);
    if (!call_ok(r) && r.ax != dos::FILE_NOT_FOUND) return false;
    r = call_of(RENAME);
    r.ds_dx = name_address(from);
    r.es_di = name_address(to);
    return call_ok(r);
  }

  // DOS has no call for one folder: function 0Dh writes every buffer that
  // it holds, the folders' sectors among them.
  bool sync_folder(const std::string&) override {
    Registers r = call_of(DISK_RESET);
    dos::call(r);
    return true;
  }

  // The time of day, with a day added at each midnight passed.
  std::int64_t clock_ms() override {
    long now = centiseconds();
    if (now < last_clock_) days_ += 1;
    last_clock_ = now;
    return (days_ * DAY + now) * 10;
  }

  bool first_argument_bare() override { return !dos::first_argument_quoted(); }

  // The program's int 23h handler counts each Ctrl-C and Ctrl-Break.
  unsigned breaks_asked() override { return dos::breaks(); }

 private:
  // IOCTL 4400h, get device information, of the handle: the registers after
  // the call (its bits in dx, DOS's error in ax), and in *ok whether DOS did
  // it.
  static Registers device_information(Handle handle, bool* ok) {
    Registers r = call_of(IOCTL, 0x00);
    r.bx = static_cast<std::uint16_t>(handle);
    *ok = call_ok(r);
    return r;
  }

  // Whether a handle is open on the console device.
  static bool console(Handle handle) {
    bool ok = false;
    const Registers r = device_information(handle, &ok);
    return ok && (r.dx & IS_DEVICE) != 0 && (r.dx & CONSOLE_OUTPUT) != 0;
  }

  // Function 5Ch with `al` (0 locks, 1 unlocks) on n bytes from `pos`: 0 when
  // done, else DOS's error (0xFFFF for a region DOS cannot name).
  static std::uint16_t lock_call(std::uint8_t al, Handle handle,
                                 std::int64_t pos, std::int64_t n) {
    if (pos < 0 || n < 0 || pos > 0xFFFFFFFF || n > 0xFFFFFFFF) return 0xFFFF;
    auto from = static_cast<std::uint32_t>(pos);
    auto size = static_cast<std::uint32_t>(n);
    Registers r = call_of(LOCK, al);
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(from >> 16);
    r.dx = static_cast<std::uint16_t>(from);
    r.si = static_cast<std::uint16_t>(size >> 16);
    r.di = static_cast<std::uint16_t>(size);
    return call_ok(r) ? 0 : r.ax;
  }
  // The transfer area that find-first fills: 43 bytes, the entry's name
  // from byte 30.
  static constexpr std::size_t FOUND_SIZE = 43, FOUND_NAME = 30,
                               FOUND_NAME_SIZE = 13;

  static constexpr long DAY = 24L * 60 * 60 * 100;

  // The handles a process has unless it asks DOS for more, which this one
  // never does.
  static constexpr Handle HANDLES = 20;

  void remove_temp_file() {
    remove(temp_name_);
    temp_name_.clear();
  }

  Registers open_call(const std::string& path, std::uint16_t access) {
    Registers r = call_of(OPEN, static_cast<std::uint8_t>(access | DENY_NONE));
    r.ds_dx = name_address(path);
    dos::call(r);
    return r;
  }

  Registers create_call(Function f, const std::string& path) {
    Registers r = call_of(f);
    r.cx = 0;  // a plain file
    r.ds_dx = name_address(path);
    dos::call(r);
    return r;
  }

  // Find-first into the program's own transfer area, never the default one
  // at PSP:80h.
  Registers find_first(const std::string& name_pattern) {
    Registers r = call_of(SET_DTA);
    r.ds_dx = found_;
    dos::call(r);
    r = call_of(FIND_FIRST);
    r.cx = EVERY_ATTRIBUTE;
    r.ds_dx = name_address(name_pattern);
    dos::call(r);
    return r;
  }

  // Moves a file that DOS put on one of the standard handles above them:
  // each duplicate takes the lowest free handle, so several may be needed
  // when the parent closed more than one. The low ones are closed again.
  bool move_above_low_handles(Handle* handle) {
    Handle low[LAST_LOW_HANDLE + 1];
    int count = 0;
    Handle at = *handle;
    while (at <= LAST_LOW_HANDLE && count <= LAST_LOW_HANDLE) {
      low[count++] = at;
      Registers r = call_of(DUPLICATE);
      r.bx = static_cast<std::uint16_t>(at);
      at = call_ok(r) ? r.ax : NO_HANDLE;
      if (at == NO_HANDLE) break;
    }
    for (int i = 0; i < count; ++i) {
      Registers r = call_of(CLOSE);
      r.bx = static_cast<std::uint16_t>(low[i]);
      dos::call(r);
    }
    if (at == NO_HANDLE || at <= LAST_LOW_HANDLE) return false;
    *handle = at;
    return true;
  }

  bool seek(Handle handle, std::uint8_t origin, std::uint32_t offset,
            std::uint32_t* at) {
    Registers r = call_of(SEEK, origin);
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    if (!call_ok(r)) return false;
    *at = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
    return true;
  }

  bool seek_to(Handle handle, std::int64_t pos) {
    std::uint32_t at = 0;
    return pos >= 0 && pos <= 0xFFFFFFFF &&
           seek(handle, 0, static_cast<std::uint32_t>(pos), &at);
  }

  // Writes all n bytes; a write of fewer (a full disk) fails. No call for
  // none, which would cut the file.
  bool write_all(Handle handle, const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    for (std::size_t done = 0; done < n;) {
      std::size_t part = n - done < CHUNK ? n - done : CHUNK;
      Registers r = call_of(WRITE);
      r.bx = static_cast<std::uint16_t>(handle);
      r.cx = static_cast<std::uint16_t>(part);
      r.ds_dx = const_cast<char*>(p + done);
      if (!call_ok(r) || r.ax != part) return false;
      done += part;
    }
    return true;
  }

  long centiseconds() {
    Registers r = call_of(GET_TIME);
    dos::call(r);
    long hours = r.cx >> 8, minutes = r.cx & 0xFF;
    long seconds = r.dx >> 8, hundredths = r.dx & 0xFF;
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
  }

  // The identity of an open file: the number of its canonical name, which
  // TRUENAME gives alike for every name of one file, numbered as first met.
  void remember(Handle handle, const std::string& path) {
    forget(handle);
    if (handle >= HANDLES) return;
    char canonical[128] = {};
    Registers r = call_of(TRUENAME);
    r.ds_si = name_address(path);
    r.es_di = canonical;
    if (!call_ok(r)) return;  // the file has no name to compare
    std::string_view name = text_in(canonical, sizeof canonical);
    std::string_view known = canonical_names_;
    std::uint16_t number = 1;
    for (std::size_t end; !known.empty(); known.remove_prefix(end + 1)) {
      end = known.find('\0');
      if (known.substr(0, end) == name) break;
      ++number;
    }
    if (known.empty()) {
      canonical_names_ += name;
      canonical_names_ += '\0';
    }
    name_numbers_[handle] = number;
  }

  void forget(Handle handle) {
    if (handle >= 0 && handle < HANDLES) name_numbers_[handle] = 0;
  }

  // A named file is volume 1 and its name's number. A handle without a name
  // (the inherited standard ones, or a name TRUENAME refused) is volume 0
  // and a number of its own on each call, so it is never the same file as
  // another.
  void identify(Handle handle, FileInfo* info) {
    std::uint16_t number =
        handle >= 0 && handle < HANDLES ? name_numbers_[handle] : 0;
    info->volume = number != 0 ? 1 : 0;
    info->file = number != 0 ? number : ++unnamed_;
  }

  char found_[FOUND_SIZE] = {};
  // The canonical names met, in order, each ended by a zero byte.
  std::string canonical_names_;
  std::uint16_t name_numbers_[HANDLES] = {};  // 0: no name
  std::uint64_t unnamed_ = 0;
  Handle temp_handle_ = NO_HANDLE;
  std::string temp_name_;
  std::int64_t deadline_ = -1;  // of the pauses, in clock_ms's time
  long last_clock_ = 0;         // the clock's time of day when last asked
  std::int64_t days_ = 0;
};

// The one host, made on first use and never destroyed: no destructor runs
// when a DOS program ends.
DosHost& dos_host() {
  alignas(DosHost) static unsigned char storage[sizeof(DosHost)];
  static DosHost* host = new (storage) DosHost();
  return *host;
}

}  // namespace

Host& system_host() {
  return dos_host();
}

// The arguments are made by the start-up code; the process needs only its
// handlers.
void start_process(int*, char***) {
  dos::install_handlers();
}

}  // namespace kelpie::host
