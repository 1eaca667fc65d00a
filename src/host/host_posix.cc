// The system calls on POSIX systems (Linux, macOS and the like).
//
// Board files are read and written with positional calls, so a position
// costs no system call; output files and the standard streams are written in
// order. Nothing is buffered here: a write that returns has reached the
// operating system. Where the locale's character set is UTF-8, the board's
// names and texts meet the caller through the board's code page
// (code_page.h); under any other locale their bytes pass as they are.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/param.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/code_page.h"
#include "host/host.h"

namespace kelpie::host {
namespace {

int fd_of(Handle handle) {
  return static_cast<int>(handle);
}

class PosixHost : public Host {
 public:
  Opened open(const std::string& path, OpenMode mode, Handle* handle) override {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
      case OpenMode::READ:
        flags |= O_RDONLY | O_NONBLOCK;  // a FIFO must not wait for a writer
        break;
      case OpenMode::UPDATE:
        flags |= O_RDWR | O_NONBLOCK;
        break;
      case OpenMode::CREATE:
        flags |= O_WRONLY | O_CREAT;
        break;
      case OpenMode::CREATE_EXCLUSIVE:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
      case OpenMode::CREATE_NEW_FILE:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return open_failure(errno, mode);
    // The temporary file leaves its folder at once; the run writes on
    // through the descriptor, and nothing is left to remove later.
    if (mode == OpenMode::CREATE_EXCLUSIVE) ::unlink(path.c_str());
    return opened(fd, handle);
  }

  Entry entry(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return Entry::EXISTS;
    return errno == ENOENT || errno == ENOTDIR ? Entry::MISSING
                                               : Entry::REFUSED;
  }

  bool identity(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    *info = info_of(st);
    return true;
  }

  bool opened_name(const std::string& path, std::string* name) override {
    *name = last_name(path);
    return true;
  }

  // Linux names a descriptor's file in /proc/self/fd, macOS through
  // F_GETPATH; other systems tell nothing.
  bool handle_name(Handle handle, std::string* name) override {
#if defined(__linux__)
    char path[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd_of(handle));
    ssize_t n = readlink(link.c_str(), path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return false;
    *name = last_name(std::string(path, static_cast<std::size_t>(n)));
    return true;
#elif defined(F_GETPATH)
    char path[MAXPATHLEN];
    if (fcntl(fd_of(handle), F_GETPATH, path) != 0) return false;
    *name = last_name(path);
    return true;
#else
    (void)handle;
    (void)name;
    return false;
#endif
  }

  // A file of the current directory that is never linked into it (and,
  // being exclusive, never can be).
  Opened create_unnamed(Handle* handle) override {
#ifdef O_TMPFILE
    int fd;
    do {
      fd = ::open(".", O_TMPFILE | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return opened(fd, handle);
    // EISDIR: a kernel that does not know the flag; EOPNOTSUPP or EINVAL: a
    // file system that cannot make such files (overlay file systems).
    if (errno == EOPNOTSUPP || errno == ENOTSUP || errno == EISDIR ||
        errno == EINVAL)
      return Opened::UNSUPPORTED;
    return open_failure(errno, OpenMode::CREATE);
#else
    (void)handle;
    return Opened::UNSUPPORTED;
#endif
  }

  bool info(Handle handle, FileInfo* info) override {
    struct stat st;
    if (fstat(fd_of(handle), &st) != 0) return false;
    *info = info_of(st);
    return true;
  }

  // POSIX record locks are advisory: no read is ever busy.
  Read read_at(Handle handle, std::int64_t pos, void* buf, std::size_t n,
               std::size_t* got) override {
    auto* p = static_cast<char*>(buf);
    *got = 0;
    if (pos < 0) return Read::FAILED;
    while (*got < n) {
      ssize_t r = ::pread(fd_of(handle), p + *got, n - *got,
                          static_cast<off_t>(pos + *got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Read::FAILED;
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return Read::DONE;
  }

  bool write_at(Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    if (pos < 0) return false;
    // The system would write the part below the file-size limit and refuse
    // the rest; a field is written whole or not at all.
    if (static_cast<std::uint64_t>(pos) + n > size_limit()) return false;
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::pwrite(fd_of(handle), p + done, n - done,
                           static_cast<off_t>(pos + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<std::size_t>(w);
    }
    return true;
  }

  bool append(Handle handle, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::write(fd_of(handle), p + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<std::size_t>(w);
    }
    return true;
  }

  bool truncate(Handle handle) override {
    return ftruncate(fd_of(handle), 0) == 0;
  }

  Locked try_lock(Handle handle, std::int64_t pos, std::int64_t n) override {
    int error = set_byte_range(handle, F_WRLCK, pos, n);
    return error == 0 ? Locked::LOCKED : lock_failure(error);
  }

  // The same call as the lock's, with F_UNLCK.
  Unlocked unlock(Handle handle, std::int64_t pos, std::int64_t n) override {
    int error = set_byte_range(handle, F_UNLCK, pos, n);
    return error == 0 ? Unlocked::UNLOCKED : unlock_failure(error);
  }

  bool sync(Handle handle) override {
#ifdef F_FULLFSYNC
    // macOS's fsync leaves the bytes in the disk's own cache.
    if (fcntl(fd_of(handle), F_FULLFSYNC) == 0) return true;
#endif
    return ::fsync(fd_of(handle)) == 0 || not_offered(errno);
  }

  void pause(int milliseconds) override {
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  bool close(Handle handle) override {
    // POSIX leaves the descriptor closed even when close reports EINTR.
    return ::close(fd_of(handle)) == 0 || errno == EINTR;
  }

  Handle std_output() override {
    return 1;
  }
  Handle std_error() override {
    return 2;
  }
  bool open_at_start(Handle stream) override {
    return fcntl(fd_of(stream), F_GETFD) != -1 || errno != EBADF;
  }

  // Two descriptors of one terminal may be opened through different names of
  // its device: the device's number tells them.
  Terminal terminal(Handle stream, Handle other) override {
    struct stat mine, theirs;
    if (!isatty(fd_of(stream)) || fstat(fd_of(stream), &mine) != 0)
      return Terminal::NONE;
    return isatty(fd_of(other)) && fstat(fd_of(other), &theirs) == 0 &&
                   theirs.st_rdev == mine.st_rdev
               ? Terminal::SHARED
               : Terminal::APART;
  }

  // Drive letters exist only in the board's own paths (see paths_posix.cc).
  bool current_drive(char*) override {
    return false;
  }
  bool drive_directory(char, std::string*) override {
    return false;
  }

  const char* env(const char* name) override {
    return std::getenv(name);
  }

  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    // Closed however the listing ends, memory running out included.
    std::unique_ptr<DIR, int (*)(DIR*)> d(
        opendir(dir.empty() ? "." : dir.c_str()), closedir);
    if (d == nullptr) return false;
    names->clear();
    while (dirent* e = readdir(d.get())) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    return true;
  }

  bool remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0;
  }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool sync_folder(const std::string& dir) override {
    int fd;
    do {
      fd = ::open(dir.empty() ? "." : dir.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0 || not_offered(errno);
    ::close(fd);
    return synced;
  }

  std::int64_t clock_ms() override {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  // Only the three locale variables are read unless they name UTF-8.
  bool choose_code_page() override {
    page_ = nullptr;
    if (!utf8_locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                     std::getenv("LANG")))
      return true;
    bool unknown = false;
    page_ = &chosen_code_page(std::getenv("KELPIE_CODEPAGE"), &unknown);
    return !unknown;
  }

  // An argument that is not valid UTF-8 is taken as the board's own bytes.
  Encoded to_board(const char* argument, std::string* text) override {
    if (page_ == nullptr) return Encoded::AS_IS;
    switch (utf8_to_code_page(*page_, argument, text)) {
      case FromUtf8::CONVERTED:
        return Encoded::CONVERTED;
      case FromUtf8::NOT_UTF8:
        return Encoded::AS_IS;
      case FromUtf8::LACKING:
        return Encoded::LACKING;
    }
    return Encoded::AS_IS;
  }

  void from_board(std::string* text) override {
    if (page_ != nullptr) *text = code_page_to_utf8(*page_, *text);
  }

 private:
  // Takes (F_WRLCK) or gives up (F_UNLCK) a record lock on n bytes from
  // `pos`, at once or not at all; 0, or the system's error.
  static int set_byte_range(Handle handle, short type, std::int64_t pos,
                            std::int64_t n) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(pos);
    lock.l_len = static_cast<off_t>(n);
#ifdef F_OFD_SETLK
    // A lock of the open file itself, not of the process: closing another
    // descriptor of the file cannot drop it.
    if (fcntl(fd_of(handle), F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EINVAL) return errno;
#endif
    return fcntl(fd_of(handle), F_SETLK, &lock) == 0 ? 0 : errno;
  }

  // A sync that the file, the folder or its file system does not offer.
  static bool not_offered(int err) {
    return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP;
  }

  // A descriptor just opened, as a handle. A standard stream was closed
  // when the process started when the descriptor is one of them: the file
  // must not take its place, or result lines would be written into it.
  static Opened opened(int fd, Handle* handle) {
    if (fd <= 2) {
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      ::close(fd);
      if (moved < 0) return Opened::REFUSED;
      fd = moved;
    }
    *handle = fd;
    return Opened::OPENED;
  }

  static FileInfo info_of(const struct stat& st) {
    FileInfo info;
    info.regular = S_ISREG(st.st_mode);
    info.volume = static_cast<std::uint64_t>(st.st_dev);
    info.file = static_cast<std::uint64_t>(st.st_ino);
    info.size = st.st_size;
    return info;
  }

  static std::string last_name(const std::string& path) {
    std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

  // EROFS is a read-only mount; EACCES a mode that denies writing (or a
  // folder on the way that cannot be searched, which the READ open that
  // follows a READ_ONLY then meets too).
  static Opened open_failure(int err, OpenMode mode) {
    switch (err) {
      case ENOENT:
      case ENOTDIR:
        return Opened::MISSING;
      case EEXIST:
        return Opened::EXISTS;
      case EACCES:
      case EROFS:
        return mode == OpenMode::UPDATE ? Opened::READ_ONLY : Opened::REFUSED;
      default:
        return Opened::REFUSED;
    }
  }

  // A lock held elsewhere is EACCES or EAGAIN, as the system chooses; a file
  // system without locks answers ENOLCK, EOPNOTSUPP (ENOTSUP) or EINVAL.
  static Locked lock_failure(int err) {
    if (err == EACCES || err == EAGAIN) return Locked::BUSY;
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL)
      return Locked::NO_LOCKS;
    return Locked::FAILED;
  }
  static Unlocked unlock_failure(int err) {
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL)
      return Unlocked::NO_LOCKS;
    return Unlocked::FAILED;
  }

  // The process's file-size limit, read once.
  std::uint64_t size_limit() {
    if (!limit_known_) {
      rlimit limit;
      if (getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
          limit.rlim_cur != RLIM_INFINITY)
        limit_ = static_cast<std::uint64_t>(limit.rlim_cur);
      limit_known_ = true;
    }
    return limit_;
  }

  bool limit_known_ = false;
  std::uint64_t limit_ = UINT64_MAX;
  const CodePage* page_ = nullptr;  // the board's, when texts are converted
};

}  // namespace

Host& system_host() {
  static PosixHost host;
  return host;
}

void start_process(int*, char***) {
  // Blocked, the signals are never delivered: the write that would raise
  // one fails with EPIPE or EFBIG instead.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace kelpie::host
