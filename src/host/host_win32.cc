// The host layer on Windows, where the board's own DOS rules hold as they
// are: drive letters and each drive's current directory, ";" between PATH
// entries, backslashes, names without regard to case, and text files whose
// lines end in carriage return and line feed.

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "host/host.h"

namespace kelpie::host {
namespace {

class Win32Host : public Host {
 public:
  bool open(const std::string& path, OpenMode mode, File* file) override {
    int flags = _O_NOINHERIT;
    bool sequential = false;
    switch (mode) {
      case OpenMode::kRead:
        flags |= _O_RDONLY | _O_BINARY;
        break;
      case OpenMode::kUpdate:
        flags |= _O_RDWR | _O_BINARY;
        break;
      case OpenMode::kCreate:
        flags |= _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT;
        sequential = true;
        break;
      case OpenMode::kCreateExclusive:
        flags |= _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT;
        sequential = true;
        break;
    }
    // A folder never opens: the C runtime refuses it with EACCES.
    int fd = _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return fail();
    *file = File{fd, 0, sequential, false};
    return true;
  }

  bool seek(File& file, std::int64_t pos) override {
    if (pos < 0) {
      errno_ = EINVAL;
      return false;
    }
    file.pos = pos;
    return true;
  }

  bool seek_end(File& file) override {
    std::int64_t end = _lseeki64(fd(file), 0, SEEK_END);
    if (end < 0) return fail();
    file.pos = end;
    return true;
  }

  std::size_t read(File& file, void* buf, std::size_t n) override {
    if (!file.sequential && _lseeki64(fd(file), file.pos, SEEK_SET) < 0) {
      fail();
      return 0;
    }
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      int got = _read(fd(file), p + done, chunk(n - done));
      if (got < 0) fail();
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      file.pos += got;
    }
    return done;
  }

  std::size_t write(File& file, const void* buf, std::size_t n) override {
    if (!file.sequential && _lseeki64(fd(file), file.pos, SEEK_SET) < 0) {
      fail();
      return 0;
    }
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      int put = _write(fd(file), p + done, chunk(n - done));
      if (put <= 0) {
        errno_ = put < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(put);
      file.pos += put;
    }
    return done;
  }

  // _write hands the bytes to the operating system; nothing is held here.
  bool flush(File&) override { return true; }

  bool close(File& file) override {
    int handle = fd(file);
    file.handle = -1;
    return handle < 0 || _close(handle) == 0 || fail();
  }

  File std_output() override { return File{1, 0, true, true}; }
  File std_error() override { return File{2, 0, true, true}; }

  const char* env(const char* name) override { return std::getenv(name); }

  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    std::string pattern = dir.empty() ? "*" : join_path(dir, "*");
    struct __finddata64_t entry;
    intptr_t search = _findfirst64(pattern.c_str(), &entry);
    if (search == -1) return fail();
    names->clear();
    do {
      std::string name = entry.name;
      if (name != "." && name != "..") names->push_back(name);
    } while (_findnext64(search, &entry) == 0);
    _findclose(search);
    return true;
  }

  bool remove(const std::string& path) override {
    return _unlink(path.c_str()) == 0 || fail();
  }

  int last_error() const override { return errno_; }

 private:
  static int fd(const File& file) { return static_cast<int>(file.handle); }
  static unsigned chunk(std::size_t n) {
    return n > (1u << 30) ? 1u << 30 : static_cast<unsigned>(n);
  }
  bool fail() {
    errno_ = errno;
    return false;
  }

  int errno_ = 0;
};

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ends_in_separator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

// The full folder prefix of a PATH entry: its drive, that drive's current
// directory unless the entry starts at the root, and the entry itself.
// Empty when the drive's current directory cannot be read.
std::string full_prefix(const std::string& entry) {
  int drive = _getdrive();
  std::string dir = entry;
  if (dir.size() >= 2 && is_letter(dir[0]) && dir[1] == ':') {
    drive = (dir[0] & ~0x20) - 'A' + 1;
    dir = dir.substr(2);
  }
  std::string built(1, static_cast<char>('A' + drive - 1));
  built += ':';
  if (dir.empty() || (dir[0] != '\\' && dir[0] != '/')) {
    if (dir.empty()) {
      built += '\\';  // an empty directory part is the drive's root
    } else {
      char cwd[_MAX_PATH];
      if (_getdcwd(drive, cwd, sizeof cwd) == nullptr) return "";
      std::string current = cwd;  // "C:\" or "C:\DIR"
      built = current;
      if (!ends_in_separator(built)) built += '\\';
    }
  }
  built += dir;
  if (!ends_in_separator(built)) built += '\\';
  return built;
}

}  // namespace

Host& system_host() {
  static Win32Host host;
  return host;
}

std::vector<std::string> config_search_dirs(Host& host) {
  std::vector<std::string> dirs{""};
  const char* path = host.env("PATH");
  if (path == nullptr || *path == '\0') return dirs;
  std::string entries = path;
  std::size_t start = 0;
  while (start < entries.size()) {  // a ";" at the very end adds no entry
    std::size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    std::string prefix = full_prefix(entries.substr(start, end - start));
    if (!prefix.empty()) dirs.push_back(prefix);
    start = end + 1;
  }
  return dirs;
}

DataDir map_data_dir(Host&, const std::string& dos_dir) {
  DataDir out;
  out.rest = dos_dir;
  return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

// Names on Windows file systems already match without regard to case.
OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file) {
  if (host.open(base + rest, mode, file)) return OpenResult::kOpened;
  return host.last_error() == ENOENT ? OpenResult::kMissing
                                     : OpenResult::kFailed;
}

}  // namespace kelpie::host
