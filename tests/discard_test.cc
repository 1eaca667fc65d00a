// The "." option's temporary file: whatever ends the run, a signal or a
// kill at any moment, none is left in the board's folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "arg_vector.h"
#include "board_checks.h"
#include "board_fixture.h"
#include "child_process.h"

namespace kelpie::testing {
namespace {

// A "." run leaves no temporary file, whatever ends it: its file leaves the
// folder as soon as it is open. A signal that the caller ignored (as nohup
// does) stays ignored.
TEST(Discard, AnInterruptedRunLeavesNoTemporaryFile) {
  KELPIE_NOT_ON_DOS(
      "DOS has no signals, and DOSBox no record locks to wait on (Ctrl-C's "
      "handler is tested over the in-memory DOS)");
  TempBoard board;
  board.make_standard(USERS);
  const Snapshot before = snapshot(board);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), 2 * RECORD, RECORD);
  if (fd < 0) GTEST_SKIP() << "the file system here has no record locks";
  // Each run waits for the lock on user 3's record until the signal comes.
  const int deadline = windows() ? 5 : 1;
  std::vector<int> signals{SIGKILL};
  if (!windows()) signals.insert(signals.end(), {SIGINT, SIGTERM, SIGHUP});
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    auto run = std::async(std::launch::async, [&board, deadline, signal] {
      return board.run({"3", ".", ":1", "=1", "x"},
                       {.env = {"PATH=", "KELPIE_LOCK_WAIT=60"},
                        .deadline_seconds = deadline,
                        .deadline_signal = signal});
    });
    // On Windows the file keeps its name until its handle closes: seen
    // there, it shows that the run was waiting when the signal came.
    bool seen = false;
    while (run.wait_for(std::chrono::milliseconds(20)) !=
           std::future_status::ready)
      seen = seen || has_temp_file(board);
    Result r = run.get();
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 128 + signal);
    if (windows()) {
      EXPECT_TRUE(seen);
      // Wine's server closes the handles of a killed process just after
      // its end.
      for (int i = 0; i < 100 && has_temp_file(board); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(board.entries(),
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
    EXPECT_TRUE(snapshot(board) == before);
  }
  if (windows()) return;
  // Under nohup: the hang-up is ignored, and the run ends as it would have.
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &saved);  // the child inherits it
  Result r =
      board.run({"3", ".", "=1", "x"}, {.env = {"PATH=", "KELPIE_LOCK_WAIT=2"},
                                        .deadline_seconds = 1,
                                        .deadline_signal = SIGHUP});
  sigaction(SIGHUP, &saved, nullptr);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
  EXPECT_TRUE(snapshot(board) == before);
  close(fd);
}

// SIGKILL at any moment of a "." run, a few hundred times: no TMP<n>.$$$ is
// ever left. Where the folder's file system makes files without a name the
// file never has one; elsewhere (an overlay file system) it is unlinked
// right after its exclusive create, and a kill between the two can leave
// it, which this test would then show. The test says which of the two it
// covered.
TEST(Discard, KillsAtRandomMomentsLeaveNoTemporaryFile) {
  KELPIE_POSIX_ONLY("SIGKILL of a native process");
  TempBoard board;
  board.make_standard(USERS);
#ifdef O_TMPFILE
  int probe = ::open(board.root().c_str(), O_TMPFILE | O_WRONLY, 0600);
#else
  int probe = -1;
#endif
  const bool unnamed = probe >= 0;
  if (probe >= 0) close(probe);
  const std::string covered =
      unnamed ? "a file with no name (O_TMPFILE)"
              : "a named file unlinked after its create (no O_TMPFILE here)";
  std::cout << "The \".\" file here: " << covered << "\n";
  RecordProperty("temporary_file", covered);

  const std::string program = program_under_test(false);
  ArgVector args(program, {"3", ".", ":1", ":15", "+18", "1", ":23", ":1"});
  ArgVector env(std::vector<std::string>{"PATH="});
  constexpr int KILLS = 300;
  int killed = 0, left = 0;
  for (int i = 0; i < KILLS; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(board.root().c_str()) == 0)
        execve(program.c_str(), args.argv(), env.argv());
      _exit(127);
    }
    // From at once to past the run's end, spread over the run's moments.
    std::this_thread::sleep_for(std::chrono::microseconds(i * 37 % 1500));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killed;
    if (has_temp_file(board)) {
      ++left;
      for (const std::string& name : board.entries())
        if (name.rfind("TMP", 0) == 0) unlink(board.path(name).c_str());
    }
  }
  std::cout << killed << " of " << KILLS
            << " runs were killed before their end\n";
  EXPECT_EQ(left, 0) << "runs that left a temporary file, with " << covered;
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
}

}  // namespace
}  // namespace kelpie::testing
