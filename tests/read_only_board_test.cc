// A board that cannot be written (a CD-ROM, a read-only share, a backup, a
// file this user may only read): a run that only shows works on it, a run
// with a change phrase ends with code 4 before anything is done, and says
// why on standard error.
//
// The medium is made read-only with a bind mount of the data folder onto
// itself, remounted read-only: root, and Wine, open a file of mode 0444 for
// writing, but nobody writes to a read-only mount. A file of mode 0444 is
// tried as an unprivileged user.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

const std::string DATA = "DATA/USERFILE.DAT";

struct Case {
  std::vector<std::string> args;
  int status;
  std::string lines;  // on standard output, or in OUT.TXT for "/OUT.TXT"
};

// User 2 is named "Reader" in field 1.
std::vector<Case> cases() {
  return {
      {{"2", ":1", ":0"}, 0, "0 Reader\n0 2\n"},
      {{"User 2", "/OUT.TXT", ":1"}, 0, "0 Reader\n"},
      {{"2", ".", ":1", ":0"}, 0, ""},
      // The output option is no command phrase, whatever its name.
      {{"2", "/-OUT.TXT", ":0"}, 0, "0 2\n"},
      {{"2", ":1", "=1", "x"}, 4, lines::NO_FILES},
      {{"2", "+15", "1"}, 4, lines::NO_FILES},
      {{"2", "/OUT.TXT", "-15", "1"}, 4, lines::NO_FILES},  // before the output
      {{"2", ".", "+15", "1"}, 4, lines::NO_FILES},
      // A change phrase without its value still asks for a change, and so
      // does field 0's, which takes none.
      {{"2", ":1", "=1"}, 4, lines::NO_FILES},
      {{"2", "=0"}, 4, lines::NO_FILES},
      {{"2", "+0", ":1"}, 4, lines::NO_FILES},
      {{"2", "-0"}, 4, lines::NO_FILES},
  };
}

void set_up(const TempBoard& board) {
  board.make_standard(3);
  board.set_field(2, 1, "Reader");
}

// Runs every case on a board whose USERFILE.DAT cannot be opened for
// update, and checks what each run showed and left behind. A change gets
// code 4's two messages and then the reason; a line lost on the way is
// said after both.
void run_cases(const TempBoard& board, const RunOptions& options) {
  const std::string refused = NO_FILES_MESSAGE + text(lines::READ_ONLY);
  const std::string before = board.read(DATA);
  for (const Case& c : cases()) {
    const std::string what = c.args[1] + " " + c.args.back();
    unlink(board.path("OUT.TXT").c_str());
    unlink(board.path("-OUT.TXT").c_str());
    Result r = board.run(c.args, options);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.out << r.err;
    bool to_file = c.args[1][0] == '/' && c.status == 0;
    std::string file = c.args[1].substr(1);
    EXPECT_EQ(to_file ? board.read(file) : r.out, text(c.lines)) << what;
    if (to_file) {
      EXPECT_EQ(r.out, "") << what;
    }
    if (c.status != 0) {
      EXPECT_FALSE(board.exists("OUT.TXT")) << what;
      EXPECT_EQ(r.err, refused) << what;
    } else {
      EXPECT_EQ(r.err, BANNER) << what;
    }
    EXPECT_FALSE(has_temp_file(board)) << what;
    EXPECT_EQ(board.read(DATA), before) << what;
  }
  RunOptions full = options;
  full.out = Stream::FULL;
  Result r = board.run({"2", "=1", "x"}, full);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, refused + LOST_MESSAGE);
  EXPECT_EQ(board.read(DATA), before);
}

// The data folder, bind-mounted onto itself read-only for the life of the
// object.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::string& dir) : dir_(dir) {
#ifdef __linux__
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
              nullptr) != 0)
      error_ = std::strerror(errno);
#else
    error_ = "bind mounts are Linux's";
#endif
  }
  ~ReadOnlyMount() {
#ifdef __linux__
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
#endif
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  // Empty once the folder is read-only.
  const std::string& error() const {
    return error_;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST(ReadOnlyBoard, OnAReadOnlyMediumAShowRunsAndAChangeGivesCode4) {
  KELPIE_NOT_ON_DOS(
      "DOSBox opens a file of a read-only folder as though it were writable "
      "or missing; FreeDOS shows the read-only attribute");
  TempBoard board;
  set_up(board);
  ReadOnlyMount mount(board.path("DATA"));
  if (!mount.error().empty())
    GTEST_SKIP() << "cannot mount the data folder read-only: " << mount.error();
  ASSERT_EQ(access(board.path(DATA).c_str(), W_OK), -1);
  ASSERT_EQ(errno, EROFS) << "the medium itself refuses, even root";
  run_cases(board, {});
}

TEST(ReadOnlyBoard, AFileThisUserMayOnlyReadIsShownAndNeverChanged) {
  KELPIE_NOT_ON_DOS("no other users than the one, and no file modes");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  TempBoard board;
  set_up(board);
  chmod(board.path(DATA).c_str(), 0444);
  run_cases(board, {.as_nobody = true});

  // A file that this user may not even read is no read-only board: code 4
  // says nothing more.
  chmod(board.path(DATA).c_str(), 0200);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"2", "=1", "x"}, {"2", ":1"}}) {
    Result r = board.run(args, {.as_nobody = true});
    EXPECT_EQ(r.status, 4) << args[1];
    EXPECT_EQ(r.out, NO_FILES_LINE) << args[1];
    EXPECT_EQ(r.err, NO_FILES_MESSAGE) << args[1];
  }
}

}  // namespace
}  // namespace kelpie::testing
