// Test support: temporary boards, and running the built program in them
// from outside, as a batch file would.
//
// The program under test is $KELPIE_BINARY, and $KELPIE_RUNNER names how it
// is started (tests/runners.cmake registers each test program with both):
// "native" (or unset), as a child process (child_process.h); "wine", a
// Windows build, kelpie.exe, through Wine's loader $KELPIE_WINE
// (wine_runner.h), where the board's root is drive D: (BOARD_DRIVE) and the
// run's current folder lies on it, a "PATH=" entry of the environment
// becomes Wine's WINEPATH, "=X:=X:\DIR" entries set a drive's current
// directory; "dosbox", a DOS build, KELPIE.EXE, inside DOSBox $KELPIE_DOSBOX
// (dosbox_runner.h), again with the board's root as drive D:; "freedos",
// KELPIE.EXE under FreeDOS, whose tests boot once each through
// freedos_runner.h, not through TempBoard::run. On all but the native
// runner, expected texts end their lines in "\r\n" (text()) and PATH entries
// are separated by ";". Cases that hold on some platforms only say so with
// KELPIE_POSIX_ONLY, KELPIE_WINDOWS_ONLY, KELPIE_DOS_ONLY or
// KELPIE_NOT_ON_DOS.

#ifndef KELPIE_TESTS_BOARD_FIXTURE_H_
#define KELPIE_TESTS_BOARD_FIXTURE_H_

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "board_bytes.h"
#include "result_lines.h"

namespace kelpie::testing {

// How the program under test is started ($KELPIE_RUNNER).
enum class Runner { NATIVE, WINE, DOSBOX, FREEDOS };
Runner runner();
// Whether the program under test is a Windows build, run through Wine.
bool windows();
// Whether it is a DOS build, run inside DOSBox.
bool dos();
// Whether it keeps the board's DOS rules as they are: Windows or DOS.
bool dos_rules();
// The line end of the program under test: "\r\n" on Windows and DOS, else
// "\n".
const std::string& line_end();
// An expected text of the program under test: `posix` with every "\n"
// turned into line_end().
std::string text(const std::string& posix);
// What separates PATH entries: ";" on Windows and DOS, else ":".
char path_separator();
// PATH entries joined with path_separator(), as a "PATH=" entry.
std::string path_env(const std::vector<std::string>& entries);

inline constexpr int DEADLINE_GRACE_SECONDS = 10;

// The drive that holds a board's root on Windows and DOS.
inline constexpr char BOARD_DRIVE = 'D';

// What a run of the program showed its caller.
struct Result {
  std::string out;
  std::string err;
  int status = -1;
  bool timed_out = false;  // stopped at the run's deadline
};

// Where one of the program's standard streams goes.
enum class Stream {
  PIPE,        // a pipe of its own, read into Result
  ON_OUT,      // standard error only: the same pipe as standard output
  CLOSED,      // not open at all
  FULL,        // /dev/full: every write fails for want of space
  BROKEN,      // a pipe whose reader has gone away
  APPEND,      // a file of the board, opened to append to (">> FILE")
  READ_WRITE,  // a file of the board, opened to read and write ("1<> FILE")
  // A pseudo-terminal of its own, as a console window would be, read into
  // Result: natively its bytes as the program wrote them, with no line end
  // changed. Standard error ON_OUT shares standard output's. Under Wine the
  // program's console, which Wine's console host draws on the terminal with
  // sequences of its own (console_screen.h); a process has one console, drawn
  // on standard output's terminal when that is one, else on standard
  // error's, and the other terminal gets nothing. Not on DOS.
  TERMINAL,
};

struct RunOptions {
  // argv[0] on POSIX; on Windows the program name Wine is asked to start
  // ("" is the full path of kelpie.exe); on DOS the program the runner
  // starts ("" is C:\KELPIE.EXE).
  std::string argv0;
  std::string cwd;  // relative to the board; "" is its root
  std::vector<std::string> env = {"PATH="};  // the whole environment
  bool as_nobody = false;                    // run as an unprivileged user
  Stream in = Stream::PIPE;                  // PIPE: an empty pipe; or CLOSED
  Stream out = Stream::PIPE;
  Stream err = Stream::PIPE;
  // The files of APPEND and READ_WRITE, relative to the board.
  std::string out_file, err_file;
  long long file_size_limit = -1;  // bytes (RLIMIT_FSIZE); -1: none
  // A run still going after this long is killed and reported as timed out:
  // a run that would hang fails its test instead of stopping the suite.
  int deadline_seconds = 30;
  // The signal a run still going at its deadline gets; one that outlives
  // it by DEADLINE_GRACE_SECONDS more is killed.
  int deadline_signal = SIGKILL;
  // Windows: more drives, each a letter and a folder of the board ("" is
  // its root), beside BOARD_DRIVE (which one of them may replace).
  std::vector<std::pair<char, std::string>> drives;
};

// A folder of its own, removed with everything in it at the end.
class TempBoard {
 public:
  TempBoard();
  ~TempBoard();
  TempBoard(const TempBoard&) = delete;
  TempBoard& operator=(const TempBoard&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  // A folder or file of the board as the program names it: the host path on
  // POSIX, "D:\REL" on Windows and DOS.
  std::string program_path(const std::string& rel) const;

  void write(const std::string& rel, const std::string& bytes) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void make_dir(const std::string& rel) const;
  // The names in a folder of the board, sorted.
  std::vector<std::string> entries(const std::string& rel = "") const;

  // SYSPATHS.CFG whose bytes 80 to 119 are `dir` (cut or padded with
  // `pad`), `size` bytes in all.
  void write_config(const std::string& rel, const std::string& dir,
                    std::size_t size = 160, char pad = ' ') const;
  // USERFILE.IDX with one record per name (names padded with blanks) and a
  // USERFILE.DAT of as many records, filled with varied bytes, as
  // board_bytes.h builds them from the manual page, not from the program's
  // constants.
  void write_users(const std::string& data_dir,
                   const std::vector<std::string>& names) const;
  // A complete board: SYSPATHS.CFG at the root naming "DATA", and users
  // "User 1" to "User <count>".
  void make_standard(int count = 5) const;

  // The bytes of a field (number 1 to 66) of a user in DATA/USERFILE.DAT.
  std::string field(int user, int number,
                    const std::string& data = "DATA/USERFILE.DAT") const;
  void set_field(int user, int number, const std::string& bytes,
                 const std::string& data = "DATA/USERFILE.DAT") const;

  Result run(const std::vector<std::string>& args,
             const RunOptions& options = {}) const;

 private:
  std::string root_;
};

// Whether `names` (the entries of a folder) hold a temporary output file of
// the "." option, TMP<n>.$$$; with a board, whether its folder `dir` does.
bool has_temp_file(const std::vector<std::string>& names);
bool has_temp_file(const TempBoard& board, const std::string& dir = "");

// The exact texts the program under test writes for each result code, with
// its line end (see result_lines.h).
extern const std::string SYNTAX_LINE;
extern const std::string NOT_FOUND_LINE;
extern const std::string IO_LINE;
extern const std::string IO_MESSAGE;
extern const std::string NO_FILES_LINE;
extern const std::string NO_FILES_MESSAGE;
extern const std::string BANNER;
extern const std::string LOST_MESSAGE;

// The line confirming a write of a field.
std::string updated(int number);

// A board in `data_dir` whose users 1 and 2 are named `first` and "Second";
// find_first then shows field 0 of user 1 by that name, which tells which
// board a run used.
void make_board(const TempBoard& board, const std::string& data_dir,
                const std::string& first);
Result find_first(const TempBoard& board, const std::string& name,
                  const RunOptions& options = {});

}  // namespace kelpie::testing

// Inside a test: skip it unless the program under test is of that platform.
#define KELPIE_POSIX_ONLY(why) \
  if (::kelpie::testing::dos_rules()) GTEST_SKIP() << "POSIX only: " << why
#define KELPIE_WINDOWS_ONLY(why) \
  if (!::kelpie::testing::windows()) GTEST_SKIP() << "Windows only: " << why
#define KELPIE_DOS_ONLY(why) \
  if (!::kelpie::testing::dos()) GTEST_SKIP() << "DOS only: " << why

// Inside a test: skip it for the DOS build, where what it checks has no
// counterpart (the host's drive variables, users, signals and limits) or
// cannot be shown inside DOSBox.
#define KELPIE_NOT_ON_DOS(why) \
  if (::kelpie::testing::dos()) GTEST_SKIP() << "not on DOS: " << why

// Inside a test: skip it for the Windows build, which runs under Wine, when
// Wine cannot show what the test checks.
#define KELPIE_NOT_UNDER_WINE(why) \
  if (::kelpie::testing::windows()) GTEST_SKIP() << "not under Wine: " << why

#endif  // KELPIE_TESTS_BOARD_FIXTURE_H_
