// Test support: temporary boards, and running the built program in them
// from outside, as a batch file would.

#ifndef KELPIE_TESTS_BOARD_FIXTURE_H_
#define KELPIE_TESTS_BOARD_FIXTURE_H_

#include <string>
#include <vector>

namespace kelpie::testing {

// What a run of the program showed its caller.
struct Result {
  std::string out;
  std::string err;
  int status = -1;
  bool timed_out = false;  // stopped at the run's deadline
};

// Where one of the program's standard streams goes.
enum class Stream {
  kPipe,    // a pipe of its own, read into Result
  kOnOut,   // standard error only: the same pipe as standard output
  kClosed,  // not open at all
  kFull,    // /dev/full: every write fails for want of space
  kBroken,  // a pipe whose reader has gone away
};

struct RunOptions {
  std::string argv0 = "kelpie";
  std::string cwd;  // relative to the board; "" is its root
  std::vector<std::string> env = {"PATH="};  // the whole environment
  bool as_nobody = false;                    // run as an unprivileged user
  Stream in = Stream::kPipe;                 // kPipe: an empty pipe; or kClosed
  Stream out = Stream::kPipe;
  Stream err = Stream::kPipe;
  long long file_size_limit = -1;  // bytes (RLIMIT_FSIZE); -1: none
  // A run still going after this long is killed and reported as timed out:
  // a run that would hang fails its test instead of stopping the suite.
  int deadline_seconds = 30;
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
  // USERFILE.DAT of as many records, filled with varied bytes.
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

// Little-endian stored forms, for setting and checking fields.
std::string int16_bytes(int value);
std::string int32_bytes(long long value);
std::string float_bytes(float value);
std::string text_bytes(const std::string& text, int width);  // zero-filled

// The exact lines the program writes for each result code.
extern const char* const SYNTAX_LINE;
extern const char* const NOT_FOUND_LINE;
extern const char* const IO_LINE;
extern const char* const IO_MESSAGE;
extern const char* const NO_FILES_LINE;
extern const char* const NO_FILES_MESSAGE;
extern const char* const BANNER;

// The line confirming a write of a field.
std::string updated(int number);

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_BOARD_FIXTURE_H_
