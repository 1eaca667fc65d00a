// Test support shared by the two DOS runners (dosbox_runner.cc and
// freedos_runner.cc): the start of their emulator, the host files they
// exchange with the DOS side, the upper-case names DOS gives them, and the
// letter that a request gives each standard stream, which RUNNER.COM and
// RUNONE.COM read alike.

#ifndef KELPIE_TESTS_DOS_RUNNER_FILES_H_
#define KELPIE_TESTS_DOS_RUNNER_FILES_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "arg_vector.h"
#include "board_fixture.h"

namespace kelpie::testing::dos_runner {

// Starts an emulator (argv, with the environment envp) in its own process
// group, in folder `dir`, with standard input /dev/null and both output
// streams into `log`, and returns its process id. It ends with the test
// process, wherever that stops.
inline pid_t start_emulator(ArgVector& argv, ArgVector& envp,
                            const std::string& dir, const std::string& log) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    execve(argv.argv()[0], argv.argv(), envp.argv());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A stream's letter in a request: a file of the DOS side (F), closed (C),
// or standard error on standard output's file (O).
inline char stream_letter(Stream how, bool is_err) {
  switch (how) {
    case Stream::PIPE:
      return 'F';
    case Stream::CLOSED:
      return 'C';
    case Stream::ON_OUT:
      if (is_err) return 'O';
      break;
    case Stream::FULL:
    case Stream::BROKEN:
    case Stream::APPEND:
    case Stream::READ_WRITE:
    case Stream::TERMINAL:
      break;
  }
  throw std::runtime_error(
      "DOS has no full or broken streams, nor streams that are board files "
      "or pseudo-terminals: mark the test KELPIE_NOT_ON_DOS");
}

}  // namespace kelpie::testing::dos_runner

#endif  // KELPIE_TESTS_DOS_RUNNER_FILES_H_
