// A file's identity is its volume and its number on that volume together:
// a file of another volume that has a board file's number is another file.
// A stream's name is looked at too, where the system gives it.
// Run in process through a fake host, where two volumes can be made to hold
// files of one number.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "driver/run.h"
#include "fake_host.h"
#include "result_lines.h"

namespace kelpie::testing {
namespace {

constexpr std::uint64_t BOARD_VOLUME = 1, OTHER_VOLUME = 2, NUMBER = 7;

// A board of one user in DATA.
void add_board(FakeHost& host) {
  host.add_file("SYSPATHS.CFG", board::config_bytes("DATA"));
  host.add_file("DATA/USERFILE.IDX", std::string(board::INDEX_RECORD, ' '));
  host.add_file("DATA/USERFILE.DAT", std::string(board::USER_RECORD, 'd'));
}

struct Outcome {
  int status;
  std::string out, err, out_file;
};

// A board of one user in DATA, whose USERFILE.DAT is file NUMBER of the
// board's volume; OUT.TXT, holding "old", and standard output are file
// NUMBER of `out_volume` and `stream_volume` (0: standard output is no file).
Outcome run(std::uint64_t out_volume, std::uint64_t stream_volume,
            std::vector<std::string> args) {
  FakeHost host;
  add_board(host);
  host.add_file("OUT.TXT", "old");
  host.set_identity("DATA/USERFILE.DAT", BOARD_VOLUME, NUMBER);
  host.set_identity("OUT.TXT", out_volume, NUMBER);
  if (stream_volume != 0) host.set_stream_identity(1, stream_volume, NUMBER);
  ArgVector argv("kelpie", args);
  int status = run_main(argv.argc(), argv.argv(), host);
  return {status, host.out, host.err, host.contents("OUT.TXT")};
}

TEST(Identity, AFileOfAnotherVolumeIsNotTheBoardFileOfItsNumber) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  const std::string refused =
      std::string(lines::NO_FILES) + lines::NO_FILES_MESSAGE;
  // The "/" output.
  Outcome o = run(OTHER_VOLUME, 0, {"1", "/OUT.TXT", ":0"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out_file, "0 1\n");
  o = run(BOARD_VOLUME, 0, {"1", "/OUT.TXT", ":0"});
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.out + o.err, refused);
  EXPECT_EQ(o.out_file, "old");
  // Standard output.
  o = run(BOARD_VOLUME, OTHER_VOLUME, {"1", ":0"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "0 1\n");
  o = run(OTHER_VOLUME, BOARD_VOLUME, {"1", ":0"});
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, refused);
}

// A standard stream that is a regular file named like a board file ends the
// run before any board file is looked for, whatever its identity; its line
// goes to the other stream. Another name is any other file.
TEST(Identity, AStreamNamedLikeABoardFileEndsTheRunBeforeAnyLookUp) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  const std::string refused =
      std::string(lines::NO_FILES) + lines::NO_FILES_MESSAGE;
  struct Case {
    host::Handle stream;
    std::string name;
    int status;
    std::string out, err;
  } cases[] = {
      {1, "userfile.dat", 4, "", refused},
      {2, "SysPaths.Cfg", 4, lines::NO_FILES, ""},
      {1, "USERFILE.IDX", 4, "", refused},
      {1, "USERFILE.TXT", 0, "0 1\n", "\nKELPIE version " KELPIE_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    add_board(host);
    host.set_stream_identity(c.stream, OTHER_VOLUME, NUMBER);
    host.set_stream_name(c.stream, c.name);
    ArgVector argv({"kelpie", "1", ":0"});
    EXPECT_EQ(run_main(argv.argc(), argv.argv(), host), c.status);
    EXPECT_EQ(host.out, c.out);
    EXPECT_EQ(host.err, c.err);
    if (c.status == 4) {
      EXPECT_TRUE(host.opened().empty()) << host.opened()[0];
    }
  }
}

// A run that ends before it looks for the board's files finds them only
// when a standard stream that would take its text is a regular file, and
// then reads SYSPATHS.CFG alone: USERFILE.IDX and USERFILE.DAT are known by
// their identity, never opened. A stream that is one of them gets nothing.
TEST(Identity, ARunThatEndsEarlyLooksForTheBoardOnlyForAFileStream) {
#ifdef _WIN32
  GTEST_SKIP() << "the fake host's paths follow the POSIX path rules";
#endif
  struct Case {
    const char* what;
    std::uint64_t err_volume;  // 0: standard error is no file
    bool err_gets_the_screen;
    std::vector<std::string> opened;
  } cases[] = {
      {"a pipe", 0, true, {}},
      {"another file", OTHER_VOLUME, true, {"SYSPATHS.CFG"}},
      {"USERFILE.DAT", BOARD_VOLUME, false, {"SYSPATHS.CFG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    add_board(host);
    host.set_identity("DATA/USERFILE.DAT", BOARD_VOLUME, NUMBER);
    if (c.err_volume != 0) host.set_stream_identity(2, c.err_volume, NUMBER);
    ArgVector argv({"kelpie", "1"});
    EXPECT_EQ(run_main(argv.argc(), argv.argv(), host), 5);
    EXPECT_EQ(host.out, "");
    EXPECT_EQ(host.err.rfind(lines::USAGE_FIRST, 0) == 0, c.err_gets_the_screen)
        << host.err;
    if (!c.err_gets_the_screen) {
      EXPECT_EQ(host.err, "");
    }
    EXPECT_EQ(host.opened(), c.opened);
  }
}

}  // namespace
}  // namespace kelpie::testing
