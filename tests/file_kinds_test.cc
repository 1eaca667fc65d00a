// Board files that are not regular files (FIFOs, sockets, devices) are
// never used, and no run waits on one.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// Makes `rel` a FIFO, a socket or a device in place of a regular file.
void replace_with(const TempBoard& board, const std::string& rel,
                  const std::string& kind) {
  std::string path = board.path(rel);
  unlink(path.c_str());
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  } else if (kind == "socket") {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  } else {
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
  }
}

TEST(BoardFiles, OnlyRegularFilesAreUsedAndNothingWaits) {
  KELPIE_NOT_ON_DOS("FIFOs, sockets and devices of the host");
  KELPIE_NOT_UNDER_WINE(
      "FIFOs, sockets and devices of the host, which "
      "Wine shows as files of its own kind");
  for (const std::string rel :
       {"SYSPATHS.CFG", "DATA/USERFILE.IDX", "DATA/USERFILE.DAT"}) {
    for (const std::string kind : {"fifo", "socket", "device"}) {
      SCOPED_TRACE(rel + " as a " + kind);
      TempBoard board;
      board.make_standard(USERS);
      // A good board on PATH, which a special SYSPATHS.CFG must not give way
      // to: it stops the search as any entry of that name does.
      board.write_config("bin/SYSPATHS.CFG", board.path("DATA"));
      std::string data = board.read("DATA/USERFILE.DAT");
      replace_with(board, rel, kind);
      Result r = board.run(
          {"2", "=1", "x", ":1"},
          {.env = {"PATH=" + board.path("bin")}, .deadline_seconds = 10});
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, NO_FILES_LINE);
      EXPECT_EQ(r.err, NO_FILES_MESSAGE);
      if (rel != "DATA/USERFILE.DAT") {
        EXPECT_EQ(board.read("DATA/USERFILE.DAT"), data);
      }
    }
  }
}

}  // namespace
}  // namespace kelpie::testing
