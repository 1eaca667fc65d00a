#include "board_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "board/record_layout.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

bool windows() {
  static const bool on_windows = [] {
    const char* wine = std::getenv("KELPIE_WINE");
    return wine != nullptr && *wine != '\0';
  }();
  return on_windows;
}

const std::string& line_end() {
  static const std::string end = windows() ? "\r\n" : "\n";
  return end;
}

std::string text(const std::string& posix) {
  if (!windows()) return posix;
  std::string out;
  for (char c : posix) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

char path_separator() {
  return windows() ? ';' : ':';
}

std::string path_env(const std::vector<std::string>& entries) {
  std::string env = "PATH=";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) env += path_separator();
    env += entries[i];
  }
  return env;
}

const std::string SYNTAX_LINE = text(lines::SYNTAX);
const std::string NOT_FOUND_LINE = text(lines::NOT_FOUND);
const std::string IO_LINE = text(lines::IO);
const std::string IO_MESSAGE = text(lines::IO_MESSAGE);
const std::string NO_FILES_LINE = text(lines::NO_FILES);
const std::string NO_FILES_MESSAGE = text(lines::NO_FILES_MESSAGE);
const std::string BANNER = text(lines::BANNER);

void make_board(const TempBoard& board, const std::string& data_dir,
                const std::string& first) {
  board.write_users(data_dir, {first, "Second"});
}

Result find_first(const TempBoard& board, const std::string& name,
                  const RunOptions& options) {
  return board.run({name, ":0"}, options);
}

std::string updated(int number) {
  return text("0 :User record field " + std::to_string(number) +
              " successfully updated!\n");
}

TempBoard::TempBoard() {
  std::string tmpl =
      (fs::temp_directory_path() / "kelpie-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = tmpl;
  chmod(root_.c_str(), 0777);  // an unprivileged run may need to write here
}

TempBoard::~TempBoard() {
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string TempBoard::program_path(const std::string& rel) const {
  if (!windows()) return path(rel);
  std::string dos = std::string(1, BOARD_DRIVE) + ":\\" + rel;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

void TempBoard::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempBoard::read(const std::string& rel) const {
  std::ifstream in(path(rel), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempBoard::exists(const std::string& rel) const {
  struct stat st;
  return lstat(path(rel).c_str(), &st) == 0;
}

void TempBoard::make_dir(const std::string& rel) const {
  fs::create_directories(path(rel));
  chmod(path(rel).c_str(), 0777);
}

std::vector<std::string> TempBoard::entries(const std::string& rel) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path(rel)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TempBoard::write_config(const std::string& rel, const std::string& dir,
                             std::size_t size, char pad) const {
  std::string bytes(std::max<std::size_t>(size, 120), ' ');
  std::string field = dir.substr(0, 40);
  field.resize(40, pad);
  bytes.replace(80, 40, field);
  bytes.resize(size);
  write(rel, bytes);
}

// The board's record sizes, as its file formats give them.
constexpr std::size_t kIndexRecord = 82;  // 40 bytes, then the name
constexpr std::size_t kIndexNameAt = 40;
constexpr std::size_t kIndexName = 40;
constexpr std::size_t kUserRecord = 1048;

void TempBoard::write_users(const std::string& data_dir,
                            const std::vector<std::string>& names) const {
  std::string index, data;
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string record(kIndexRecord, '\0');
    std::string name = names[k].substr(0, kIndexName);
    name.resize(kIndexName, ' ');
    record.replace(kIndexNameAt, kIndexName, name);
    index += record;
    for (std::size_t i = 0; i < kUserRecord; ++i)
      data += static_cast<char>((k * 131 + i * 7 + 3) % 251);
  }
  write(data_dir + "/USERFILE.IDX", index);
  write(data_dir + "/USERFILE.DAT", data);
}

void TempBoard::make_standard(int count) const {
  write_config("SYSPATHS.CFG", "DATA");
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("User " + std::to_string(i));
  write_users("DATA", names);
}

std::string TempBoard::field(int user, int number,
                             const std::string& data) const {
  std::string bytes = read(data);
  auto pos = static_cast<std::size_t>(
      record_pos(static_cast<std::int16_t>(user), number - 1));
  return bytes.substr(pos, FIELD_TABLE[number - 1].size);
}

void TempBoard::set_field(int user, int number, const std::string& value,
                          const std::string& data) const {
  std::string bytes = read(data);
  auto pos = static_cast<std::size_t>(
      record_pos(static_cast<std::int16_t>(user), number - 1));
  std::string stored = value;
  stored.resize(FIELD_TABLE[number - 1].size, '\0');
  bytes.replace(pos, stored.size(), stored);
  write(data, bytes);
}

namespace {

// Reads both pipes (either may be -1) until they are at their ends, or the
// program has ended and they hold nothing more, or the deadline has come.
// False when the deadline came first. The end of the program ends the run
// as well as the ends of the pipes: processes that Wine starts beside the
// program (its server and services) may keep the pipes open long after.
// How long (milliseconds) the pipes may stay quiet after the program's end
// before they count as read: under Wine the last bytes have been seen to
// arrive a little after the process is gone. A pipe that reaches its end
// ends the wait at once, so this costs nothing where none lingers.
constexpr long long kQuietAfterEnd = 200;

bool drain(pid_t pid, int out_fd, int err_fd, std::string* out,
           std::string* err, int* status, bool* ended,
           std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buf[65536];
  bool in_time = true;
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    int ready = poll(fds, 2,
                     static_cast<int>(std::min<long long>(
                         *ended ? kQuietAfterEnd : 20, left.count())));
    if (ready == 0) {
      if (*ended) break;  // nothing more came after the program's end
      *ended = waitpid(pid, status, WNOHANG) == pid;
      continue;
    }
    if (ready < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      (i == 0 ? *out : *err).append(buf, static_cast<std::size_t>(n));
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  return in_time;
}

// Waits for the child until the deadline. False when it is still going.
bool wait_until(pid_t pid, int* status,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    usleep(2000);
  }
}

// Stops a child that is still going: the signal, then SIGKILL when it is
// still going after the grace.
void stop(pid_t pid, int signal, int* status) {
  kill(pid, signal);
  if (wait_until(pid, status,
                 std::chrono::steady_clock::now() +
                     std::chrono::seconds(DEADLINE_GRACE_SECONDS)))
    return;
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
}

// The program as an unprivileged user can start it: the build may lie in a
// folder that only its owner can enter, so it is copied, once per process,
// into a folder of its own that everyone can read. kelpie.exe is always run
// from such a copy, which Wine sees under one stable name.
class SharedBinary {
 public:
  explicit SharedBinary(const std::string& binary) {
    std::string tmpl =
        (fs::temp_directory_path() / "kelpie-bin-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/" + fs::path(binary).filename().string();
    fs::copy_file(binary, path_);
    chmod(path_.c_str(), 0755);
  }
  ~SharedBinary() {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

const std::string& program_under_test(bool shared) {
  static const std::string binary = [] {
    const char* b = std::getenv("KELPIE_BINARY");
    if (b == nullptr) throw std::runtime_error("KELPIE_BINARY is not set");
    return std::string(b);
  }();
  if (!shared) return binary;
  static const SharedBinary copy(binary);
  return copy.path();
}

// The drives of a Wine prefix are links in its dosdevices folder, shared by
// every process that uses the prefix, and tests run in parallel. So a drive
// letter never names two places at once: a run holds a shared lock on each
// letter it uses, for as long as the program runs, and only a process that
// holds the letter's lock alone may point the link elsewhere. Letters are
// taken in alphabetical order, so two runs never wait for each other.
class DriveLease {
 public:
  DriveLease(const std::string& prefix,
             const std::map<char, std::string>& drives) {
    for (const auto& [letter, target] : drives) {
      std::string lock = prefix + "/kelpie-drive-" + letter + ".lock";
      int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) throw std::runtime_error("cannot open " + lock);
      fds_.push_back(fd);
      std::string link =
          prefix + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
      for (;;) {
        flock(fd, LOCK_SH);
        std::error_code error;
        if (fs::read_symlink(link, error) == target && !error) break;
        flock(fd, LOCK_UN);
        flock(fd, LOCK_EX);
        std::string next = link + ".next" + std::to_string(getpid());
        unlink(next.c_str());
        if (symlink(target.c_str(), next.c_str()) != 0 ||
            rename(next.c_str(), link.c_str()) != 0)
          throw std::runtime_error("cannot map drive " + link);
        flock(fd, LOCK_UN);
      }
    }
  }
  ~DriveLease() {
    for (int fd : fds_) close(fd);  // closing drops the lock
  }
  DriveLease(const DriveLease&) = delete;
  DriveLease& operator=(const DriveLease&) = delete;

 private:
  std::vector<int> fds_;
};

}  // namespace

Result TempBoard::run(const std::vector<std::string>& args,
                      const RunOptions& options) const {
  const bool on_windows = windows();
  const std::string& binary =
      program_under_test(options.as_nobody || on_windows);
  std::vector<std::string> argv_text, env = options.env;
  std::unique_ptr<DriveLease> lease;
  std::string exec_path = binary;
  if (on_windows) {
    const char* prefix = std::getenv(
        options.as_nobody ? "KELPIE_WINEPREFIX_NOBODY" : "KELPIE_WINEPREFIX");
    if (prefix == nullptr) throw std::runtime_error("no Wine prefix is set");
    std::map<char, std::string> drives{{BOARD_DRIVE, root_}};
    for (const auto& [letter, rel] : options.drives)
      drives[letter] = rel.empty() ? root_ : path(rel);
    lease = std::make_unique<DriveLease>(prefix, drives);
    exec_path = std::getenv("KELPIE_WINE");
    argv_text = {exec_path, options.argv0.empty() ? binary : options.argv0};
    // Wine builds the program's PATH from WINEPATH and the prefix's own
    // PATH, which the prefix was made with empty.
    for (std::string& e : env)
      if (e.rfind("PATH=", 0) == 0) e = "WINE" + e;
    env.push_back("WINEPREFIX=" + std::string(prefix));
    env.push_back("WINEDEBUG=-all");
  } else {
    argv_text = {options.argv0.empty() ? "kelpie" : options.argv0};
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = options.cwd.empty() ? root_ : path(options.cwd);

  // The child's standard streams, made before the fork: for each, the
  // descriptor it gets (-1: closed) and, for a pipe, the end read here.
  int child_fd[3] = {-1, -1, -1}, read_fd[3] = {-1, -1, -1};
  std::vector<int> to_close;  // in the parent, once the child has them
  auto make = [&](int n, Stream how) {
    int p[2];
    switch (how) {
      case Stream::kPipe:
      case Stream::kBroken:
        if (pipe(p) != 0) throw std::runtime_error("pipe");
        child_fd[n] = n == 0 ? p[0] : p[1];
        read_fd[n] = n == 0 ? p[1] : p[0];
        to_close.push_back(child_fd[n]);
        if (how == Stream::kBroken || n == 0) {
          close(read_fd[n]);  // stdin: at its end at once; else no reader
          read_fd[n] = -1;
        }
        break;
      case Stream::kOnOut:
        child_fd[n] = child_fd[1];
        break;
      case Stream::kFull:
        child_fd[n] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        to_close.push_back(child_fd[n]);
        break;
      case Stream::kAppend:
      case Stream::kReadWrite:
        child_fd[n] =
            ::open(path(n == 1 ? options.out_file : options.err_file).c_str(),
                   (how == Stream::kAppend ? O_WRONLY | O_APPEND : O_RDWR) |
                       O_CLOEXEC);
        if (child_fd[n] < 0) throw std::runtime_error("cannot open a stream");
        to_close.push_back(child_fd[n]);
        break;
      case Stream::kClosed:
        break;
    }
  };
  make(0, options.in);
  make(1, options.out);
  make(2, options.err);

  pid_t pid = fork();
  if (pid == 0) {
    // Move the descriptors out of the way of 0 to 2 first, then place them.
    int moved[3];
    for (int n = 0; n < 3; ++n)
      moved[n] = child_fd[n] < 0 ? -1 : fcntl(child_fd[n], F_DUPFD, 10);
    for (int n = 0; n < 3; ++n) {
      if (moved[n] < 0)
        close(n);
      else
        dup2(moved[n], n);
    }
    for (int fd = 3; fd < 64; ++fd) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execve(exec_path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : to_close) close(fd);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::seconds(options.deadline_seconds);
  Result result;
  int status = 0;
  bool ended = false;
  bool drained = drain(pid, read_fd[1], read_fd[2], &result.out, &result.err,
                       &status, &ended, deadline);
  if (!ended) ended = wait_until(pid, &status, deadline);
  result.timed_out = !drained || !ended;
  if (!ended) stop(pid, options.deadline_signal, &status);
  result.status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string int16_bytes(int value) {
  std::string b(2, '\0');
  put_int16(reinterpret_cast<unsigned char*>(b.data()),
            static_cast<std::int16_t>(value));
  return b;
}

std::string int32_bytes(long long value) {
  std::string b(4, '\0');
  put_int32(reinterpret_cast<unsigned char*>(b.data()),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  return b;
}

std::string float_bytes(float value) {
  std::string b(4, '\0');
  put_float(reinterpret_cast<unsigned char*>(b.data()), value);
  return b;
}

std::string text_bytes(const std::string& text, int width) {
  std::string b = text.substr(0, static_cast<std::size_t>(width));
  b.resize(static_cast<std::size_t>(width), '\0');
  return b;
}

}  // namespace kelpie::testing
