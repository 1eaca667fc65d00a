// The "." option's temporary file: whatever the run's result, and whatever
// ends it, a signal or a kill at any moment, none is left in the folder, and
// no file that was there before is touched.
//
// Each case runs in the board's own folder, where Linux makes the file
// without a name (O_TMPFILE), and once more through a FUSE view of the
// board (bindfs), where the kernel refuses such files, so that the named
// file TMP<n>.$$$, created exclusively and unlinked at once, is what the
// run makes. Each test says which of the two it covered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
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

// Where the "." runs of a case are made: from the folder `cwd` of
// `runs_in`, which reaches the board's own folder `board`, whose entries
// and files are checked afterwards.
struct Where {
  const TempBoard& runs_in;
  std::string cwd;
  const TempBoard& board;

  std::string run_dir() const {
    return cwd.empty() ? runs_in.root() : runs_in.path(cwd);
  }
  // A file of the board as the runs reach it.
  std::string run_path(const std::string& rel) const {
    return run_dir() + "/" + rel;
  }
};

// Which kind of temporary file a run in `dir` makes, as the test reports it.
std::string kind_of_file_made_in(const std::string& dir) {
#ifdef O_TMPFILE
  int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
#else
  int probe = -1;
#endif
  if (probe >= 0) close(probe);
  return probe >= 0
             ? "a file with no name (O_TMPFILE)"
             : "a named file unlinked after its create (no O_TMPFILE here)";
}

void report(const std::string& covered) {
  std::cout << "The \".\" file here: " << covered << "\n";
  ::testing::Test::RecordProperty("temporary_file", covered);
}

// A view of a folder through FUSE (bindfs), mounted on another folder for
// the life of the object.
class FuseView {
 public:
  FuseView(const std::string& source, const std::string& mount_point)
      : mount_point_(mount_point) {
#ifdef __linux__
    if (geteuid() != 0) {
      error_ = "mounting a FUSE view here needs root";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      error_ = "no /dev/fuse";
      return;
    }
    Launch launch;
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
      if (access((std::string(dir) + "bindfs").c_str(), X_OK) == 0)
        launch.exec_path = std::string(dir) + "bindfs";
    if (launch.exec_path.empty()) {
      error_ = "bindfs is not installed (scripts/check.sh installs it)";
      return;
    }
    // hard_remove: FUSE hides a file unlinked while open as .fuse_hidden*
    // until its last close reaches the daemon, which a killed run's close
    // does only a moment after its death; the folder is then looked at too
    // soon. The named file's unlink is what the test is about: let it
    // remove the name at once, as a disk's file system does.
    launch.argv = {launch.exec_path, "-o", "hard_remove", source, mount_point};
    launch.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    launch.cwd = "/";
    Result r = start_process(launch, {});
    if (r.status != 0) {
      error_ = "bindfs failed: " + r.err;
      return;
    }
    mounted_ = true;
#else
    (void)source;
    error_ = "FUSE views are mounted here only on Linux";
#endif
  }
  ~FuseView() {
#ifdef __linux__
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
#endif
  }
  FuseView(const FuseView&) = delete;
  FuseView& operator=(const FuseView&) = delete;

  // Empty once the view is mounted.
  const std::string& error() const {
    return error_;
  }

 private:
  std::string mount_point_;
  bool mounted_ = false;
  std::string error_;
};

// A run of each result leaves nothing in the folder.
void expect_no_result_leaves_a_file(const Where& where) {
  const std::vector<std::vector<std::string>> lines = {
      {"1", ".", ":1"},      {"1", ".X", ":1", ":0"}, {"1", ".", ":77"},
      {"NOBODY", ".", ":1"}, {"0", ".", ":1"},        {"1", "."}};
  const int statuses[] = {0, 0, 1, 2, 3, 0};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i][0] + " " + lines[i].back());
    Result r = where.runs_in.run(lines[i], {.cwd = where.cwd});
    EXPECT_EQ(r.status, statuses[i]);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(where.board.entries(),
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
  }
}

// A file of the temporary name that is there already, or a link of that
// name, is never opened, followed or removed: the run takes the next name.
void expect_existing_names_untouched(const Where& where) {
  const TempBoard& board = where.board;
  board.write("TMP1.$$$", "keep me");
  board.write("target", "not yours");
  ASSERT_EQ(symlink("target", board.path("TMP2.$$$").c_str()), 0);
  Result r = where.runs_in.run({"1", ".", ":1"}, {.cwd = where.cwd});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.read("TMP1.$$$"), "keep me");
  EXPECT_EQ(board.read("target"), "not yours");
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG", "TMP1.$$$",
                                      "TMP2.$$$", "target"}));
  for (const char* name : {"TMP1.$$$", "TMP2.$$$", "target"})
    unlink(board.path(name).c_str());
}

// A run waiting for a record lock is ended by each signal in turn: no
// temporary file is left. A signal that the caller ignored (as nohup does)
// stays ignored.
void expect_signals_leave_no_file(const Where& where) {
  const TempBoard& board = where.board;
  const Snapshot before = snapshot(board);
  int fd = hold_lock(where.run_path("DATA/USERFILE.DAT"), 2 * RECORD, RECORD);
  if (fd < 0) {
    std::cout << "No record locks here: no run can be made to wait\n";
    return;
  }
  // Each run waits for the lock on user 3's record until the signal comes.
  const int deadline = windows() ? 5 : 1;
  std::vector<int> signals{SIGKILL};
  if (!windows()) signals.insert(signals.end(), {SIGINT, SIGTERM, SIGHUP});
  for (int signal : signals) {
    SCOPED_TRACE(signal);
    auto run = std::async(std::launch::async, [&where, deadline, signal] {
      return where.runs_in.run({"3", ".", ":1", "=1", "x"},
                               {.cwd = where.cwd,
                                .env = {"PATH=", "KELPIE_LOCK_WAIT=60"},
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
  if (!windows()) {
    // Under nohup: the hang-up is ignored, and the run ends as it would
    // have.
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &saved);  // the child inherits it
    Result r = where.runs_in.run({"3", ".", "=1", "x"},
                                 {.cwd = where.cwd,
                                  .env = {"PATH=", "KELPIE_LOCK_WAIT=2"},
                                  .deadline_seconds = 1,
                                  .deadline_signal = SIGHUP});
    sigaction(SIGHUP, &saved, nullptr);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(board.entries(),
              (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
    EXPECT_TRUE(snapshot(board) == before);
  }
  close(fd);
}

// SIGKILL at any moment of a "." run, a few hundred times. A file without a
// name never has one: no TMP<n>.$$$ is ever left. A named file is unlinked
// right after its exclusive create, and a kill between the two leaves it,
// empty: with `named`, only such files may be left, and how many is told.
void expect_kills_leave_no_file(const Where& where, const std::string& covered,
                                bool named = false) {
  const std::string program = program_under_test(false);
  ArgVector args(program, {"3", ".", ":1", ":15", "+18", "1", ":23", ":1"});
  ArgVector env(std::vector<std::string>{"PATH="});
  const std::string dir = where.run_dir();
  constexpr int KILLS = 300;
  int killed = 0, left = 0;
  for (int i = 0; i < KILLS; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.c_str()) == 0)
        execve(program.c_str(), args.argv(), env.argv());
      _exit(127);
    }
    // From at once to past the run's end, spread over the run's moments.
    std::this_thread::sleep_for(std::chrono::microseconds(i * 37 % 1500));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killed;
    if (has_temp_file(where.board)) {
      ++left;
      for (const std::string& name : where.board.entries()) {
        if (name.rfind("TMP", 0) != 0) continue;
        EXPECT_EQ(where.board.read(name), "") << name << ", kill " << i;
        unlink(where.board.path(name).c_str());
      }
    }
  }
  std::cout << killed << " of " << KILLS
            << " runs were killed before their end\n";
  if (named) {
    std::cout << left << " of them left an empty temporary file, killed "
              << "between its create and its unlink\n";
    ::testing::Test::RecordProperty("killed_between_create_and_unlink", left);
  } else {
    EXPECT_EQ(left, 0) << "runs that left a temporary file, with " << covered;
  }
  EXPECT_EQ(where.board.entries(),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
}

TEST(Discard, NoResultLeavesATemporaryFile) {
  TempBoard board;
  board.make_standard(USERS);
  expect_no_result_leaves_a_file({board, "", board});
}

TEST(Discard, NeverTouchesAnExistingTemporaryNameOrLink) {
  TempBoard board;
  board.make_standard(USERS);
  expect_existing_names_untouched({board, "", board});
}

TEST(Discard, AnInterruptedRunLeavesNoTemporaryFile) {
  KELPIE_NOT_ON_DOS(
      "DOS has no signals, and DOSBox no record locks to wait on (Ctrl-C's "
      "handler is tested over the in-memory DOS)");
  TempBoard board;
  board.make_standard(USERS);
  expect_signals_leave_no_file({board, "", board});
}

TEST(Discard, KillsAtRandomMomentsLeaveNoTemporaryFile) {
  KELPIE_POSIX_ONLY("SIGKILL of a native process");
  TempBoard board;
  board.make_standard(USERS);
  const std::string covered = kind_of_file_made_in(board.root());
  report(covered);
  expect_kills_leave_no_file({board, "", board}, covered);
}

// Every case above, in a folder whose file system makes no file without a
// name: the named file is made exclusively (a user's own TMP1.$$$ is never
// opened) and unlinked at once (nothing is left, but by a kill between the
// two), and the system's refusal of the unnamed one is no failure of the
// run.
TEST(Discard, TheNamedFileWhereTheFolderMakesNoUnnamedOne) {
  KELPIE_POSIX_ONLY("a FUSE view of this host, and SIGKILL of a native run");
  TempBoard board, viewer;
  board.make_standard(USERS);
  viewer.make_dir("view");
  FuseView view(board.root(), viewer.path("view"));
  if (!view.error().empty())
    GTEST_SKIP() << "no FUSE view of the board: " << view.error();
  const std::string covered = kind_of_file_made_in(viewer.path("view"));
  report(covered);
  if (covered.find("named file") == std::string::npos)
    GTEST_SKIP() << "this FUSE view makes files without a name, so the "
                    "named file is not covered: "
                 << covered;
  const Where where{viewer, "view", board};
  expect_no_result_leaves_a_file(where);
  expect_existing_names_untouched(where);
  expect_signals_leave_no_file(where);
  expect_kills_leave_no_file(where, covered, true);
}

}  // namespace
}  // namespace kelpie::testing
