// The system calls on Windows, through the C runtime's low-level I/O.
// Board files are binary; output files are text files whose lines end in
// carriage return and line feed, as on DOS. Every text the program works
// with (the command line, the environment, file names) is in the OEM code
// page, the DOS code page of the board's own bytes: names pass to the
// system in their wide form, converted from and to it. A character that the
// code page lacks is never replaced by a look-alike.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dos_text.h"
#include "host/host.h"

// The C runtime's split of the command line in wide characters, by the
// rules that gave main its arguments from the narrow form (msvcrt.dll
// exports both; MinGW declares neither), and whether main's arguments had
// their wildcards expanded.
extern "C" {
struct StartupInfo {
  int new_mode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int wildcards,
                   StartupInfo* info);
extern int _dowildcard;
}

namespace kelpie::host {
namespace {

int fd_of(Handle handle) {
  return static_cast<int>(handle);
}

HANDLE os_handle(Handle handle) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd_of(handle)));
}

unsigned chunk(std::size_t n) {
  return n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n);
}

// A text in the OEM code page, from its wide form, and back. Windows would
// put a look-alike for a character that the code page lacks ("best fit": Ł
// as L, a fullwidth １ as 1); here it becomes "?", which no file name can
// hold, so that a name with one names no file, and *lacking says so. (Where
// the OEM code page is UTF-8 itself, it lacks nothing.)
std::string to_oem(const wchar_t* wide, bool* lacking = nullptr) {
  const bool utf8 = GetOEMCP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* substitute = utf8 ? nullptr : "?";
  BOOL used = FALSE;
  BOOL* used_here = utf8 ? nullptr : &used;
  int n = WideCharToMultiByte(CP_OEMCP, flags, wide, -1, nullptr, 0, substitute,
                              used_here);
  if (lacking != nullptr) *lacking = used != FALSE;
  if (n <= 0) return "";
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, flags, wide, -1, text.data(), n, substitute,
                      nullptr);
  text.resize(static_cast<std::size_t>(n - 1));
  return text;
}

std::wstring from_oem(const std::string& text) {
  int n = MultiByteToWideChar(CP_OEMCP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// The command line's arguments in the OEM code page, which main's argv
// points to from start_process on, and those of them whose wide form held a
// character that the code page lacks.
std::vector<std::string> arguments;
std::vector<char*> argument_pointers;
std::vector<const char*> lacking_arguments;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_blank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// Whether the first argument of a raw command line holds no double quote.
// The program's name is skipped as the C runtime skips it: a name that
// begins with a quote runs to the next quote, any other to the first blank
// or tab. C runtimes differ on a quote inside an unquoted name and on text
// right after a quoted name's closing quote: such a line counts as quoted,
// so that no line that two runtimes split two ways asks for a set of users.
bool first_argument_bare_in(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    do ++p;
    while (*p != L'\0' && *p != L'"');
    if (*p == L'\0') return false;  // all of it is the name
    ++p;
    if (*p != L'\0' && !is_blank(*p)) return false;
  } else {
    for (; *p != L'\0' && !is_blank(*p); ++p)
      if (*p == L'"') return false;
  }
  while (is_blank(*p)) ++p;
  for (; *p != L'\0' && !is_blank(*p); ++p)
    if (*p == L'"') return false;
  return true;
}

class Win32Host : public Host {
 public:
  Opened open(const std::string& path, OpenMode mode, Handle* handle) override {
    if (mode == OpenMode::CREATE_EXCLUSIVE) return open_temporary(path, handle);
    int flags = _O_NOINHERIT;
    switch (mode) {
      case OpenMode::READ:
        flags |= _O_RDONLY | _O_BINARY;
        break;
      case OpenMode::UPDATE:
        flags |= _O_RDWR | _O_BINARY;
        break;
      case OpenMode::CREATE:
        flags |= _O_WRONLY | _O_CREAT | _O_TEXT;  // emptied by truncate
        break;
      case OpenMode::CREATE_EXCLUSIVE:  // see open_temporary
        break;
      case OpenMode::CREATE_NEW_FILE:
        flags |= _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY;
        break;
    }
    // A folder never opens: the C runtime refuses it with EACCES.
    int fd = _wopen(from_oem(path).c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      // The C runtime's EACCES also stands for a sharing or lock violation:
      // only the system's own error (which the runtime keeps in _doserrno)
      // tells a read-only file or medium.
      if (mode == OpenMode::UPDATE && (_doserrno == ERROR_ACCESS_DENIED ||
                                       _doserrno == ERROR_WRITE_PROTECT))
        return Opened::READ_ONLY;
      switch (errno) {
        case ENOENT:
          return Opened::MISSING;
        case EEXIST:
          return Opened::EXISTS;
        default:
          return Opened::REFUSED;
      }
    }
    *handle = fd;
    return Opened::OPENED;
  }

  Entry entry(const std::string& path) override {
    if (GetFileAttributesW(from_oem(path).c_str()) != INVALID_FILE_ATTRIBUTES)
      return Entry::EXISTS;
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:  // a name none can have (a quote, a "*")
      case ERROR_NOT_READY:     // a drive with no disk in it
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
        return Entry::MISSING;
      default:
        return Entry::REFUSED;  // access denied, and any other error
    }
  }

  // A handle that asks for no access reads nothing and is not stopped by
  // the sharing modes of the file's other opens (cmd.exe's ">>").
  bool identity(const std::string& path, FileInfo* info) override {
    HANDLE h = CreateFileW(
        from_oem(path).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool told = GetFileType(h) == FILE_TYPE_DISK && disk_file_info(h, info);
    CloseHandle(h);
    return told;
  }

  // The full name that the system makes of it, which has no trailing dots
  // or blanks. A ":" after the drive letter names a stream of a file
  // ("USERFILE.DAT::$DATA" is the file itself); a "?" or "*" in the last
  // name is a wildcard (the "?" of a "\\?\" prefix lies before it).
  bool opened_name(const std::string& path, std::string* name) override {
    std::wstring wide = from_oem(path);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    std::size_t from = 0;
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
      from = 4;
    if (full.size() >= from + 2 && full[from + 1] == L':') from += 2;
    if (full.find(L':', from) != std::wstring::npos) return false;
    std::wstring last = last_name(full);
    if (last.find_first_of(L"?*") != std::wstring::npos) return false;
    *name = to_oem(last.c_str());
    return true;
  }

  bool handle_name(Handle handle, std::string* name) override {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFinalPathNameByHandleW(h, full.data(), n, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    *name = to_oem(last_name(full).c_str());
    return true;
  }

  // Windows makes no file without a name: the "." option's file is deleted
  // when its handle closes (open_temporary).
  Opened create_unnamed(Handle*) override { return Opened::UNSUPPORTED; }

  bool info(Handle handle, FileInfo* info) override {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(h) != FILE_TYPE_DISK) {
      // A device (NUL, CON), a console or a pipe: no disk file, and so no
      // identity to tell.
      *info = FileInfo{};
      return true;
    }
    return disk_file_info(h, info);
  }

  // Bytes that another program holds locked (LockFileEx) cannot be read
  // while it holds them: the system refuses the read with
  // ERROR_LOCK_VIOLATION, which the C runtime keeps in _doserrno.
  Read read_at(Handle handle, std::int64_t pos, void* buf, std::size_t n,
               std::size_t* got) override {
    *got = 0;
    if (pos < 0 || _lseeki64(fd_of(handle), pos, SEEK_SET) < 0)
      return Read::FAILED;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      int r = _read(fd_of(handle), p + *got, chunk(n - *got));
      if (r < 0)
        return _doserrno == ERROR_LOCK_VIOLATION ? Read::BUSY : Read::FAILED;
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return Read::DONE;
  }

  bool write_at(Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override {
    if (pos < 0 || _lseeki64(fd_of(handle), pos, SEEK_SET) < 0) return false;
    return append(handle, buf, n);
  }

  bool append(Handle handle, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    for (std::size_t done = 0; done < n;) {
      int w = _write(fd_of(handle), p + done, chunk(n - done));
      if (w <= 0) return false;
      done += static_cast<std::size_t>(w);
    }
    return true;
  }

  bool truncate(Handle handle) override {
    return _chsize_s(fd_of(handle), 0) == 0;
  }

  // LockFileEx also meets the record locks that a board takes under DOS.
  Locked try_lock(Handle handle, std::int64_t pos, std::int64_t n) override {
    HANDLE h = os_handle(handle);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   static_cast<DWORD>(n),
                   static_cast<DWORD>(static_cast<std::uint64_t>(n) >> 32),
                   &at))
      return Locked::LOCKED;
    switch (GetLastError()) {
      case ERROR_LOCK_VIOLATION:
      case ERROR_IO_PENDING:
        return Locked::BUSY;
      case ERROR_NOT_SUPPORTED:
      case ERROR_INVALID_FUNCTION:
        return Locked::NO_LOCKS;
      default:
        return Locked::FAILED;
    }
  }

  Unlocked unlock(Handle handle, std::int64_t pos, std::int64_t n) override {
    HANDLE h = os_handle(handle);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    if (UnlockFileEx(h, 0, static_cast<DWORD>(n),
                     static_cast<DWORD>(static_cast<std::uint64_t>(n) >> 32),
                     &at))
      return Unlocked::UNLOCKED;
    switch (GetLastError()) {
      case ERROR_NOT_SUPPORTED:
      case ERROR_INVALID_FUNCTION:
        return Unlocked::NO_LOCKS;
      default:
        return Unlocked::FAILED;
    }
  }

  bool sync(Handle handle) override {
    HANDLE h = os_handle(handle);
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
  }

  void pause(int milliseconds) override {
    Sleep(static_cast<DWORD>(milliseconds));
  }

  bool close(Handle handle) override { return _close(fd_of(handle)) == 0; }

  Handle std_output() override { return 1; }
  Handle std_error() override { return 2; }
  // A stream the parent gave no handle has none in the C runtime either:
  // -1, or -2 for a stream tied to no console.
  bool open_at_start(Handle stream) override {
    std::intptr_t h = _get_osfhandle(fd_of(stream));
    return h != -1 && h != -2;
  }

  Terminal terminal(Handle stream, Handle other) override {
    if (!console(stream)) return Terminal::NONE;
    return console(other) ? Terminal::SHARED : Terminal::APART;
  }

  bool current_drive(char* letter) override {
    wchar_t cwd[MAX_PATH];
    DWORD got = GetCurrentDirectoryW(MAX_PATH, cwd);
    // A UNC path has no drive.
    if (got < 2 || got >= MAX_PATH || cwd[1] != L':' || cwd[0] > 127 ||
        !is_ascii_letter(static_cast<char>(cwd[0])))
      return false;
    *letter = to_upper_ascii(static_cast<char>(cwd[0]));
    return true;
  }

  // The drive's current directory as the system keeps it (for a drive other
  // than the current one, in the "=X:" environment variable).
  bool drive_directory(char letter, std::string* dir) override {
    wchar_t full[MAX_PATH];
    const wchar_t alone[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    DWORD got = GetFullPathNameW(alone, MAX_PATH, full, nullptr);
    if (got == 0 || got >= MAX_PATH) return false;
    *dir = to_oem(full);
    return true;
  }

  // The environment as the program was given it, in the OEM code page.
  const char* env(const char* name) override {
    std::wstring wide = from_oem(name);
    const wchar_t* value = _wgetenv(wide.c_str());
    if (value == nullptr) return nullptr;
    return env_.insert_or_assign(name, to_oem(value)).first->second.c_str();
  }

  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    std::string pattern = dir.empty() ? "*" : dir + "\\*";
    struct _wfinddata64_t found;
    intptr_t search = _wfindfirst64(from_oem(pattern).c_str(), &found);
    if (search == -1) return false;
    // Closed however the listing ends, memory running out included.
    struct Search {
      intptr_t handle;
      ~Search() { _findclose(handle); }
    } closing{search};
    names->clear();
    do {
      std::string name = to_oem(found.name);
      if (name != "." && name != "..") names->push_back(name);
    } while (_wfindnext64(search, &found) == 0);
    return true;
  }

  bool remove(const std::string& path) override {
    return _wunlink(from_oem(path).c_str()) == 0;
  }

  // Written through: the rename is on the disk when the call returns.
  bool rename(const std::string& from, const std::string& to) override {
    return MoveFileExW(from_oem(from).c_str(), from_oem(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }

  // A folder's handle flushes only for an administrator; the file systems
  // keep their own entries, and the rename above is written through.
  bool sync_folder(const std::string&) override { return true; }

  std::int64_t clock_ms() override {
    return static_cast<std::int64_t>(GetTickCount64());
  }

  // The arguments are already in the board's code page, the OEM one.
  Encoded to_board(const char* argument, std::string*) override {
    for (const char* lacking : lacking_arguments)
      if (argument == lacking) return Encoded::LACKING;
    return Encoded::AS_IS;
  }

  // From the command line as the system keeps it, which the C runtime split
  // into main's arguments.
  bool first_argument_bare() override {
    const wchar_t* line = GetCommandLineW();
    return line != nullptr && first_argument_bare_in(line);
  }

  // "\\server\share\...", or with slashes.
  bool network_path(const std::string& entry) override {
    return entry.size() >= 2 && is_separator(entry[0]) &&
           is_separator(entry[1]);
  }

 private:
  // A handle of the console: NUL and the serial ports are character devices
  // too, but are no console. GetConsoleMode answers only a handle that may
  // read; one that may only write (CON opened for writing, as "/CON" and
  // "2>CON" open it) is known by a write of no characters, which only a
  // console's output takes.
  static bool console(Handle handle) {
    HANDLE h = os_handle(handle);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR)
      return false;
    DWORD mode = 0, written = 0;
    return GetConsoleMode(h, &mode) ||
           WriteConsoleW(h, L"", 0, &written, nullptr);
  }

  // What the system tells of an open disk file or folder.
  static bool disk_file_info(HANDLE h, FileInfo* info) {
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(h, &about)) return false;
    info->regular = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    info->volume = about.dwVolumeSerialNumber;
    info->file = static_cast<std::uint64_t>(about.nFileIndexHigh) << 32 |
                 about.nFileIndexLow;
    info->size = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(about.nFileSizeHigh) << 32 |
        about.nFileSizeLow);
    return true;
  }

  // The last name of a full path, without the trailing dots and blanks that
  // the system drops when it opens it.
  static std::wstring last_name(const std::wstring& full) {
    std::size_t cut = full.find_last_of(L"\\/");
    std::wstring name = cut == std::wstring::npos ? full : full.substr(cut + 1);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
      name.pop_back();
    return name;
  }

  // The "." option's file: created only when no entry of that name exists,
  // and deleted by the system when its handle closes, which the end of the
  // process does whatever ends it.
  static Opened open_temporary(const std::string& path, Handle* handle) {
    HANDLE h = CreateFileW(
        from_oem(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return Opened::EXISTS;
      return error == ERROR_PATH_NOT_FOUND ? Opened::MISSING : Opened::REFUSED;
    }
    int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
      CloseHandle(h);
      return Opened::REFUSED;
    }
    *handle = fd;
    return Opened::OPENED;
  }

  std::map<std::string, std::string> env_;  // the values handed out
};

}  // namespace

Host& system_host() {
  static Win32Host host;
  return host;
}

// Windows raises no signal for a broken pipe or a file-size limit. The
// arguments are taken again from the C runtime's split of the wide command
// line, the one split of every argument, in the OEM code page, so that a
// name typed at the console matches the index as it did on DOS; and the
// first is the program's own full path in capitals, as DOS handed it to
// every program (a command typed as "kelpie" still shows as KELPIE.EXE).
// Should the runtime fail to split it (memory ran out), the run has no
// arguments and shows its usage.
void start_process(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** wide_env = nullptr;
  StartupInfo info{0};
  if (__wgetmainargs(&count, &wide, &wide_env, _dowildcard, &info) != 0 ||
      wide == nullptr)
    count = 0;
  std::vector<bool> lacking(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    bool lacks = false;
    arguments.push_back(to_oem(wide[i], &lacks));
    lacking[static_cast<std::size_t>(i)] = lacks;
  }
  std::wstring own(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, own.data(), MAX_PATH);
  if (n > 0 && n < MAX_PATH && count > 0) {
    own.resize(n);
    arguments[0] = to_oem(own.c_str());
    for (char& c : arguments[0]) c = to_upper_ascii(c);
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    argument_pointers.push_back(arguments[i].data());
    if (lacking[i]) lacking_arguments.push_back(arguments[i].data());
  }
  argument_pointers.push_back(nullptr);
  *argc = count;
  *argv = argument_pointers.data();
}

}  // namespace kelpie::host
