// The fixture's DOSBox runner, proved with STANDIN.COM (standin.asm), a
// small DOS program that shows its command tail, a variable, a file's bytes
// and its streams, and ends with the errorlevel its first word names. So
// the runner is known to work before any KELPIE.EXE runs through it.

#include "dosbox_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// The stand-in is the program under test of this test program, set before
// any test asks which platform that is.
const bool configured = [] {
  setenv("KELPIE_BINARY", KELPIE_STANDIN, 1);
  setenv("KELPIE_DOSBOX", KELPIE_DOSBOX_FOUND, 1);
  setenv("KELPIE_RUNNER", "dosbox", 1);
  return true;
}();

class DosboxRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KELPIE_STANDIN).empty() ||
        std::string(KELPIE_DOSBOX_FOUND).empty())
      GTEST_SKIP() << "nasm or dosbox was not found when the build was "
                      "configured: install both";
    ASSERT_TRUE(configured && dos());
  }
  TempBoard board_;
};

TEST_F(DosboxRunner, TailEnvironmentFolderStreamsAndErrorlevel) {
  board_.write("SUB/NEW/F.TXT", "hello");
  Result r = board_.run({"3", "F.TXT"},
                        {.cwd = "SUB/NEW", .env = {"PATH=", "STANDIN=abc"}});
  EXPECT_EQ(r.out, "TAIL:[ 3 F.TXT]\r\nENV:[abc]\r\nFILE:[hello]\r\n");
  EXPECT_EQ(r.err, "ERR\r\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.timed_out);

  // Folders and files that the host makes after the emulator has started
  // are seen, in the current folder and through a path.
  board_.write("LATER/DEEP/G.TXT", "later");
  r = board_.run({"255", "DEEP\\G.TXT"}, {.cwd = "LATER"});
  EXPECT_EQ(r.out, "TAIL:[ 255 DEEP\\G.TXT]\r\nENV:[]\r\nFILE:[later]\r\n");
  EXPECT_EQ(r.status, 255);
  r = board_.run({"0", "D:\\SUB\\NEW\\F.TXT"});
  EXPECT_EQ(r.out,
            "TAIL:[ 0 D:\\SUB\\NEW\\F.TXT]\r\nENV:[]\r\nFILE:[hello]\r\n");
  EXPECT_EQ(r.status, 0);

  r = board_.run({"1", "MISSING.TXT"});
  EXPECT_EQ(r.err, "ERR\r\nNOFILE\r\n");
  EXPECT_EQ(r.status, 99);

  r = board_.run({});
  EXPECT_EQ(r.out, "TAIL:[]\r\nENV:[]\r\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(DosboxRunner, ArgumentsAreQuotedAsDosSplitsThem) {
  const struct {
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {{"a b", ""}, R"( "a b" "")"},
      {{R"(say "hi")"}, R"( "say \"hi\"")"},
      {{R"(C:\DIR\)", R"(C:\MY DIR\)"}, R"( C:\DIR\ "C:\MY DIR\\")"},
      {{R"(a\"b)"}, R"( "a\\\"b")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_command_line(c.args), c.tail);
    std::vector<std::string> args{"0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = board_.run(args);
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), "TAIL:[ 0" + c.tail + "]");
  }
}

TEST_F(DosboxRunner, ALongLineIsCutToTheTailAndGivenWholeInCmdline) {
  const std::string word(200, 'w');  // no such file: errorlevel 99
  Result r = board_.run({"4", word});
  const std::string line = " 4 " + word;
  EXPECT_EQ(r.out, "TAIL:[" + line.substr(0, DOS_TAIL_MAX) +
                       "]\r\nENV:[]\r\nCMDLINE:[C:\\STANDIN.COM" + line +
                       "]\r\n");
  EXPECT_EQ(r.status, 99);

  // A line that fits is passed as it is, and so is the caller's CMDLINE.
  r = board_.run({"5", std::string(122, 'x')}, {.env = {"CMDLINE=left over"}});
  EXPECT_EQ(r.out, "TAIL:[ 5 " + std::string(122, 'x') +
                       "]\r\nENV:[]\r\nCMDLINE:[left over]\r\n");
}

TEST_F(DosboxRunner, StreamsClosedOrShared) {
  Result r = board_.run({"0"}, {.err = Stream::ON_OUT});
  EXPECT_EQ(r.out, "TAIL:[ 0]\r\nENV:[]\r\nERR\r\n");
  EXPECT_EQ(r.err, "");
  r = board_.run({"0"}, {.out = Stream::CLOSED});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERR\r\n");
  r = board_.run({"0"}, {.in = Stream::CLOSED, .err = Stream::CLOSED});
  EXPECT_EQ(r.out, "TAIL:[ 0]\r\nENV:[]\r\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DosboxRunner, AHungProgramTimesOutAndTheNextRunStartsAnew) {
  Result r = board_.run({"HANG"}, {.deadline_seconds = 2});
  EXPECT_TRUE(r.timed_out);
  r = board_.run({"7"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 7);
}

TEST_F(DosboxRunner, AForkedProcessRunsInAnEmulatorOfItsOwn) {
  EXPECT_EQ(board_.run({"1"}).status, 1);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(board_.run({"2"}).status);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  EXPECT_EQ(board_.run({"3"}).status, 3);
}

}  // namespace
}  // namespace kelpie::testing
