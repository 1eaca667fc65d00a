#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "arg_vector.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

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
constexpr long long QUIET_AFTER_END = 200;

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
                         *ended ? QUIET_AFTER_END : 20, left.count())));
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
// into a folder of its own that everyone can read.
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

// A pseudo-terminal: its side for the program (`program`, a terminal to
// isatty) and the side read here (`reader`). The terminal passes the bytes
// as they are written, with no carriage return added before a line feed.
void open_terminal(int* program, int* reader) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0)
    throw std::runtime_error("cannot make a pseudo-terminal");
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes;
  if (slave < 0 || tcgetattr(slave, &modes) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal");
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(slave, TCSANOW, &modes) != 0)
    throw std::runtime_error("cannot set a pseudo-terminal's modes");
  *program = slave;
  *reader = master;
}

}  // namespace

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

Result start_process(const Launch& launch, const RunOptions& options) {
  ArgVector argv(launch.argv), envp(launch.env);

  // The child's standard streams, made before the fork: for each, the
  // descriptor it gets (-1: closed) and, for a pipe, the end read here.
  int child_fd[3] = {-1, -1, -1}, read_fd[3] = {-1, -1, -1};
  std::vector<int> to_close;  // in the parent, once the child has them
  auto make = [&](int n, Stream how) {
    int p[2];
    switch (how) {
      case Stream::PIPE:
      case Stream::BROKEN:
        if (pipe(p) != 0) throw std::runtime_error("pipe");
        child_fd[n] = n == 0 ? p[0] : p[1];
        read_fd[n] = n == 0 ? p[1] : p[0];
        to_close.push_back(child_fd[n]);
        if (how == Stream::BROKEN || n == 0) {
          close(read_fd[n]);  // stdin: at its end at once; else no reader
          read_fd[n] = -1;
        }
        break;
      case Stream::ON_OUT:
        child_fd[n] = child_fd[1];
        break;
      case Stream::FULL:
        child_fd[n] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        to_close.push_back(child_fd[n]);
        break;
      case Stream::APPEND:
      case Stream::READ_WRITE:
        child_fd[n] = ::open(
            (n == 1 ? launch.out_file : launch.err_file).c_str(),
            (how == Stream::APPEND ? O_WRONLY | O_APPEND : O_RDWR) | O_CLOEXEC);
        if (child_fd[n] < 0) throw std::runtime_error("cannot open a stream");
        to_close.push_back(child_fd[n]);
        break;
      case Stream::TERMINAL:
        open_terminal(&child_fd[n], &read_fd[n]);
        to_close.push_back(child_fd[n]);
        break;
      case Stream::CLOSED:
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
    if (chdir(launch.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execve(launch.exec_path.c_str(), argv.argv(), envp.argv());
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

}  // namespace kelpie::testing
