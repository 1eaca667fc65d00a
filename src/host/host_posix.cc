// The system calls on POSIX systems (Linux, macOS and the like).
//
// Board files are read and written with positional calls, so a position
// costs no system call; output files and the standard streams are written in
// order. Nothing is buffered here: a write that returns has reached the
// operating system.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/host.h"

namespace kelpie::host {
namespace {

int fd_of(Handle handle) {
  return static_cast<int>(handle);
}

class PosixHost : public Host {
 public:
  int open(const std::string& path, OpenMode mode, Handle* handle) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kUpdate:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case OpenMode::kCreateExclusive:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    if (mode == OpenMode::kRead) {
      // Only a read-only open lets a folder through; refuse it as DOS does.
      struct stat st;
      int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
      if (err != 0) {
        ::close(fd);
        return err;
      }
    }
    *handle = fd;
    return 0;
  }

  int read_at(Handle handle, std::int64_t pos, void* buf, std::size_t n,
              std::size_t* got) override {
    auto* p = static_cast<char*>(buf);
    *got = 0;
    if (pos < 0) return EINVAL;
    while (*got < n) {
      ssize_t r = ::pread(fd_of(handle), p + *got, n - *got,
                          static_cast<off_t>(pos + *got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno;
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return 0;
  }

  int write_at(Handle handle, std::int64_t pos, const void* buf,
               std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    if (pos < 0) return EINVAL;
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::pwrite(fd_of(handle), p + done, n - done,
                           static_cast<off_t>(pos + done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return EIO;
      done += static_cast<std::size_t>(w);
    }
    return 0;
  }

  int append(Handle handle, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::write(fd_of(handle), p + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return EIO;
      done += static_cast<std::size_t>(w);
    }
    return 0;
  }

  int size(Handle handle, std::int64_t* bytes) override {
    struct stat st;
    if (fstat(fd_of(handle), &st) != 0) return errno;
    *bytes = st.st_size;
    return 0;
  }

  int close(Handle handle) override {
    // POSIX leaves the descriptor closed even when close reports EINTR.
    if (::close(fd_of(handle)) != 0 && errno != EINTR) return errno;
    return 0;
  }

  Handle std_output() override { return 1; }
  Handle std_error() override { return 2; }

  const char* env(const char* name) override { return std::getenv(name); }

  int list_dir(const std::string& dir,
               std::vector<std::string>* names) override {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return errno;
    names->clear();
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    closedir(d);
    return 0;
  }

  int remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }
};

}  // namespace

Host& system_host() {
  static PosixHost host;
  return host;
}

}  // namespace kelpie::host
