#include "board_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  return bytes.substr(pos, static_cast<std::size_t>(field_size[number - 1]));
}

void TempBoard::set_field(int user, int number, const std::string& value,
                          const std::string& data) const {
  std::string bytes = read(data);
  auto pos = static_cast<std::size_t>(
      record_pos(static_cast<std::int16_t>(user), number - 1));
  std::string stored = value;
  stored.resize(static_cast<std::size_t>(field_size[number - 1]), '\0');
  bytes.replace(pos, stored.size(), stored);
  write(data, bytes);
}

namespace {

// Reads both pipes (either may be -1) until the program has ended and they
// hold nothing more, so that neither fills while the program writes the
// other; returns the program's wait status. The end of the program, not
// the end of the pipes, ends the run: processes that Wine starts beside the
// program (its server and services) may keep the pipes open long after.
int drain(pid_t pid, int out_fd, int err_fd, Result* result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&result->out, &result->err};
  char buf[65536];
  int status = 0;
  bool ended = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int ready = poll(fds, 2, ended ? 0 : 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if (ended) break;  // the program wrote nothing more before its end
      ended = waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      ssize_t n = ::read(fd.fd, buf, sizeof buf);
      if (n > 0) {
        into[&fd - fds]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fd.fd);
        fd.fd = -1;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  if (!ended) waitpid(pid, &status, 0);
  return status;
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

// Puts `fd` (or nothing, when it is -1) on standard descriptor `target`.
bool place(int fd, int target) {
  if (fd < 0) return close(target) == 0 || errno == EBADF;
  return fd == target || dup2(fd, target) == target;
}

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

  // The descriptors each standard stream gets; -1 is closed.
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if ((options.in == Stream::kPipe && pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (options.out == Stream::kPipe && pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (options.err == Stream::kPipe && pipe2(err_pipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe");
  if (options.err == Stream::kOnOut && options.out != Stream::kPipe)
    throw std::runtime_error("standard error can join only a pipe");
  pid_t pid = fork();
  if (pid == 0) {
    auto target = [&](Stream s, int pipe_end) {
      if (s == Stream::kPipe) return pipe_end;
      if (s == Stream::kOnOut) return out_pipe[1];
      if (s == Stream::kFull) return open("/dev/full", O_WRONLY | O_CLOEXEC);
      return -1;
    };
    int in = options.in == Stream::kPipe ? in_pipe[0] : -1;
    int out = target(options.out, out_pipe[1]);
    int err = target(options.err, err_pipe[1]);
    // Moved above the standard descriptors first, so that placing one
    // never overwrites another that is still to be placed.
    int fds[3] = {in, out, err};
    for (int& fd : fds)
      if (fd >= 0 && fd <= 2) fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    for (int i = 0; i < 3; ++i)
      if (!place(fds[i], i)) _exit(126);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execve(exec_path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[1], err_pipe[1]})
    if (fd >= 0) close(fd);
  Result result;
  int status = drain(pid, out_pipe[0], err_pipe[0], &result);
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
