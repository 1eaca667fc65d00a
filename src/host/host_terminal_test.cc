// The system host's answer to whether a stream writes to a terminal, and to
// the same one as another stream: never for a file or the null device (NUL
// is a character device on Windows, as the console is); on POSIX, for
// pseudo-terminals, by the terminal a descriptor reaches, whatever
// descriptor or name reaches it.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "host/host.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kelpie::host {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char* const NULL_DEVICE = "NUL";
#else
const char* const NULL_DEVICE = "/dev/null";
#endif

TEST(HostTerminal, AFileOrTheNullDeviceIsNone) {
  Host& host = system_host();
  std::random_device seed;
  const fs::path file = fs::temp_directory_path() /
                        ("kelpie-terminal-" + std::to_string(seed()) + ".txt");
  Handle text = NO_HANDLE, null = NO_HANDLE;
  ASSERT_EQ(host.open(file.string(), OpenMode::CREATE, &text), Opened::OPENED);
  ASSERT_EQ(host.open(NULL_DEVICE, OpenMode::CREATE, &null), Opened::OPENED);
  EXPECT_EQ(host.terminal(text, null), Terminal::NONE);
  EXPECT_EQ(host.terminal(null, text), Terminal::NONE);
  EXPECT_EQ(host.terminal(null, null), Terminal::NONE);
  host.close(text);
  host.close(null);
  fs::remove(file);
}

#ifndef _WIN32
// A pseudo-terminal's side for a program, opened through its name.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  int master = -1, slave = -1;
  std::string path;
};

TEST(HostTerminal, APseudoTerminalIsOneWhateverReachesIt) {
  Host& host = system_host();
  Pty one, other;
  if (one.slave < 0 || other.slave < 0)
    GTEST_SKIP() << "no pseudo-terminals here";
  int again = ::open(one.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  int copy = dup(one.slave);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  Handle null = NO_HANDLE;
  ASSERT_EQ(host.open(NULL_DEVICE, OpenMode::CREATE, &null), Opened::OPENED);

  EXPECT_EQ(host.terminal(one.slave, again), Terminal::SHARED);
  EXPECT_EQ(host.terminal(again, one.slave), Terminal::SHARED);
  EXPECT_EQ(host.terminal(one.slave, copy), Terminal::SHARED);
  EXPECT_EQ(host.terminal(one.slave, other.slave), Terminal::APART);
  EXPECT_EQ(host.terminal(one.slave, pipe_ends[1]), Terminal::APART);
  EXPECT_EQ(host.terminal(one.slave, null), Terminal::APART);
  EXPECT_EQ(host.terminal(pipe_ends[1], one.slave), Terminal::NONE);
  EXPECT_EQ(host.terminal(null, one.slave), Terminal::NONE);

  ::close(again);
  ::close(copy);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  host.close(null);
}
#endif

}  // namespace
}  // namespace kelpie::host
