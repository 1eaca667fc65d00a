// The host layer on POSIX systems (Linux, macOS and the like).
//
// Board files are read and written with positional calls, so a seek costs
// no system call; output files and the standard streams are written in
// order. Nothing is buffered here: a write that returns has reached the
// operating system, which makes flush a no-op.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/host.h"

namespace kelpie::host {
namespace {

class PosixHost : public Host {
 public:
  bool open(const std::string& path, OpenMode mode, File* file) override {
    int flags = O_CLOEXEC;
    bool sequential = false;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kUpdate:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        sequential = true;
        break;
      case OpenMode::kCreateExclusive:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        sequential = true;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail();
    if (mode == OpenMode::kRead) {
      // Only a read-only open lets a folder through; refuse it as DOS does.
      struct stat st;
      int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
      if (err != 0) {
        ::close(fd);
        errno_ = err;
        return false;
      }
    }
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
    struct stat st;
    if (fstat(static_cast<int>(file.handle), &st) != 0) return fail();
    file.pos = st.st_size;
    return true;
  }

  std::size_t read(File& file, void* buf, std::size_t n) override {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = file.sequential
                        ? ::read(fd(file), p + done, n - done)
                        : ::pread(fd(file), p + done, n - done, file.pos);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        errno_ = errno;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
      file.pos += got;
    }
    return done;
  }

  std::size_t write(File& file, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t put = file.sequential
                        ? ::write(fd(file), p + done, n - done)
                        : ::pwrite(fd(file), p + done, n - done, file.pos);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        errno_ = put < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(put);
      file.pos += put;
    }
    return done;
  }

  bool flush(File&) override { return true; }

  bool close(File& file) override {
    int fd_ = fd(file);
    file.handle = -1;
    if (fd_ < 0) return true;
    // POSIX leaves the descriptor closed even when close reports EINTR.
    if (::close(fd_) != 0 && errno != EINTR) return fail();
    return true;
  }

  File std_output() override { return File{1, 0, true, true}; }
  File std_error() override { return File{2, 0, true, true}; }

  const char* env(const char* name) override { return std::getenv(name); }

  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return fail();
    names->clear();
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    closedir(d);
    return true;
  }

  bool remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 || fail();
  }

  int last_error() const override { return errno_; }

 private:
  static int fd(const File& file) { return static_cast<int>(file.handle); }
  bool fail() {
    errno_ = errno;
    return false;
  }

  int errno_ = 0;
};

}  // namespace

Host& system_host() {
  static PosixHost host;
  return host;
}

}  // namespace kelpie::host

namespace kelpie::host {
namespace {

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? c + 32 : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name by which `dir` holds `name`: the name itself when listed, else the
// first listed name equal to it ignoring case. Empty when there is none, or
// when the folder cannot be listed.
std::string listed_name(Host& host, const std::string& dir,
                        const std::string& name) {
  if (name == "." || name == "..") return name;
  std::vector<std::string> names;
  if (!host.list_dir(dir, &names)) return "";
  std::string best;
  for (const std::string& entry : names) {
    if (entry == name) return entry;
    if (equal_ignoring_case(entry, name) && (best.empty() || entry < best))
      best = entry;
  }
  return best;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(sep, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> config_search_dirs(Host& host) {
  std::vector<std::string> dirs{""};
  const char* path = host.env("PATH");
  if (path == nullptr || *path == '\0') return dirs;
  // An empty entry is the current directory, as POSIX shells read it.
  for (const std::string& entry : split(path, ':'))
    dirs.push_back(entry.empty() ? "" : entry + "/");
  return dirs;
}

DataDir map_data_dir(Host& host, const std::string& dos_dir) {
  std::string dir = dos_dir;
  for (char& c : dir)
    if (c == '\\') c = '/';
  DataDir out;
  unsigned char first = dir.empty() ? 0 : dir[0];
  bool letter =
      (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && dir.size() >= 2 && dir[1] == ':') {
    // A DOS drive: its root is the host folder named by KELPIE_DRIVE_<X>.
    char upper = static_cast<char>(first >= 'a' ? first - 32 : first);
    std::string variable = std::string("KELPIE_DRIVE_") + upper;
    const char* root = host.env(variable.c_str());
    if (root == nullptr) {
      out.missing_variable = variable;
      return out;
    }
    out.base = root;
    out.rest = dir.substr(2);
    // "C:DATA" lies in the drive's root, like "C:\DATA".
    if (!out.rest.empty() && out.rest[0] != '/') out.rest = "/" + out.rest;
    return out;
  }
  out.rest = dir;
  return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
  return dir + "/" + name;
}

OpenResult open_ignoring_case(Host& host, const std::string& base,
                              const std::string& rest, OpenMode mode,
                              File* file) {
  std::string path = base + rest;
  if (host.open(path, mode, file)) return OpenResult::kOpened;
  int err = host.last_error();
  std::vector<std::string> parts = split(rest, '/');
  if (err != ENOENT && err != ENOTDIR) {
    // The entry may exist but refuse us; it counts as there when its folder
    // lists it.
    std::size_t cut = path.rfind('/');
    std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    return listed_name(host, dir, parts.back()).empty() ? OpenResult::kMissing
                                                        : OpenResult::kFailed;
  }
  // Walk the components, matching each by case where the exact name is absent.
  bool absolute = !rest.empty() && rest[0] == '/';
  std::string built = absolute && base.empty() ? std::string("/") : base;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    std::string name = listed_name(host, built, part);
    if (name.empty()) return OpenResult::kMissing;
    built = built.empty()         ? name
            : built.back() == '/' ? built + name
                                  : built + "/" + name;
  }
  if (built == path) return OpenResult::kFailed;  // listed, yet not openable
  return host.open(built, mode, file) ? OpenResult::kOpened
                                      : OpenResult::kFailed;
}

}  // namespace kelpie::host
