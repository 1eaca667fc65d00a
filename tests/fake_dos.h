// An in-memory DOS for the host build's tests of the DOS host: it answers
// the int 21h functions that host_dos.cc calls, through the same seam
// (host/dos_services.h) that the DOS build defines with assembly. It shows
// what DOSBox cannot: SHARE's sharing modes and record locks (errors 32, 33
// and 36), the critical-error handler, Ctrl-C, a parent's closed handles,
// the read-only attribute and write-protected media, and any call failing
// with a chosen DOS error.
//
// Names are DOS's: a drive, backslashes, capitals ("C:\BBS\USERFILE.DAT").
// One FakeDos answers at a time: the one made last.

#ifndef KELPIE_TESTS_FAKE_DOS_H_
#define KELPIE_TESTS_FAKE_DOS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_services.h"

namespace kelpie::testing {

class FakeDos {
 public:
  // The process's end, thrown by exit_process to the test. A real DOS
  // process runs no further code of its own once it has ended, so from the
  // end on the fake answers no call: what the unwinding of the test's stack
  // would do (a destructor that closes a file, and so removes the "."
  // option's file) changes nothing, and the process's own cleanup at its
  // ending is all there is to see.
  struct Ended {
    int code;
  };
  // A critical error with no handler of the program's: DOS would ask
  // "Abort, Retry, Fail?" and wait for a key.
  struct AskedAbortRetryFail {};

  // One call as the program made it.
  struct Call {
    std::uint8_t function, al;
    std::uint16_t bx;
    std::string name;         // at DS:DX or DS:SI, for the calls that take one
    std::uint32_t cx_dx = 0;  // CX:DX, where a call takes a number there
  };

  FakeDos();  // drives C and D, C current, every directory at its root
  ~FakeDos();
  FakeDos(const FakeDos&) = delete;
  FakeDos& operator=(const FakeDos&) = delete;

  // The file system. A folder that find-first does not see still opens by
  // name, as in DOSBox for folders made after it started.
  void add_file(const std::string& name, const std::string& bytes);
  void add_dir(const std::string& name, bool searchable = true);
  bool exists(const std::string& name) const;
  std::string contents(const std::string& name) const;
  void set_current_drive(char letter) { drive_ = letter; }
  void set_current_dir(char letter, const std::string& dir);  // "\BBS"
  void set_not_ready(char letter) { not_ready_ = letter; }
  // The read-only attribute (ATTRIB +R): opens for writing, creates and
  // deletes of the file are denied (5).
  void set_read_only(const std::string& name);
  // A medium that takes no writes (a write-protected disk, as a driver or
  // a network redirector reports it): opens of its files for writing,
  // creates and deletes fail with error 19.
  void write_protect(char letter) { write_protected_ = letter; }

  // The environment block: its strings and the program's path.
  void set_environment(const std::vector<std::string>& strings,
                       const std::string& path = "C:\\BBS\\KELPIE.EXE");

  // Whether main's argv[1] held a double quote on the command line, as the
  // start-up code's split records it: not unless set.
  void set_first_argument_quoted(bool quoted) { first_quoted_ = quoted; }

  // A standard handle that the parent closed before starting the program.
  void close_handle(int handle);
  // Puts a standard handle (0 to 4) on a file, made empty, or on a device
  // ("NUL", "AUX"), as COMMAND.COM's ">" does before it starts the program:
  // by default they are CON, the console, but for AUX and PRN.
  void redirect(int handle, const std::string& name);
  int open_handles() const;

  // SHARE: loaded or not; another program's open of a file with its sharing
  // mode (the bits 4 to 6 of function 3Dh's AL) and access; another
  // program's lock on bytes of a file, which it gives up once the DOS clock
  // has run `release_after_ms` (never when negative); a table with no room
  // for a lock; a table with room for `locks` locks in all (error 36 for
  // any lock beyond them).
  void load_share() { share_ = true; }
  void hold(const std::string& name, std::uint8_t sharing, std::uint8_t access);
  void lock_by_other(const std::string& name, std::uint32_t pos,
                     std::uint32_t size, long release_after_ms = -1);
  void fill_share_table() { share_room_ = 0; }
  // FreeDOS 1.0's SHARE: its table takes each lock at its first free place,
  // and only the lock in the table's first place, whichever program holds
  // it and on whichever file, is given up; any other unlock fails with
  // error 33 and the lock stays. A close gives up every lock of its handle,
  // wherever it stands. A program's own locks never stop its reads and
  // writes, through any handle (other SHAREs stop those through another
  // handle than the lock's).
  void freedos_share() { freedos_share_ = true; }
  void limit_share_table(std::size_t locks) { share_room_ = locks; }

  // The disk's free space, in bytes, for every drive: a write that would
  // need more writes only what fits, and DOS answers the bytes written,
  // with no error, as it does on a full disk. Unlimited by default.
  void set_free_space(std::size_t bytes) { free_space_ = bytes; }

  // Makes calls of `function` fail with `error`: those on the file `name`
  // (named by the call or by its handle; any when empty), `times` times
  // (every time when negative).
  void fail(std::uint8_t function, std::uint16_t error,
            const std::string& name = "", int times = -1);
  // Ctrl-C pressed during the `nth` call of `function` on the file `name`
  // (as fail matches it): DOS calls int 23h at the start of the call,
  // before it does anything, and makes the call when the handler returns.
  // Without the program's handler DOS ends the process there, with
  // errorlevel 0.
  void break_at(std::uint8_t function, const std::string& name = "",
                int nth = 1);
  // Ctrl-C pressed during the call that follows the next call of
  // `function`, whatever that call is.
  void break_after(std::uint8_t function) { break_after_ = function; }
  // The breaks that the program's handler was called for.
  unsigned breaks() const { return breaks_; }

  const std::vector<Call>& calls() const { return calls_; }
  // Commits of a file (68h) and disk resets (0Dh) answered.
  int commits() const { return commits_; }
  int disk_resets() const { return disk_resets_; }
  std::vector<Call> calls_of(std::uint8_t function) const;
  bool handlers_installed() const { return handlers_; }
  // Whether the process has ended (through exit_process, or DOS's own
  // ending at a Ctrl-C with no handler of the program's).
  bool ended() const { return ended_; }
  // Milliseconds of the DOS clock gone by since the start.
  long elapsed_ms() const { return clock_ms_ - START_MS; }
  // Moves the clock on; past midnight, the time of day starts again at 0.
  void advance_clock(long ms) { clock_ms_ += ms; }

  std::string out, err;  // what reached the console through handles 1 and 2

  // The seam's side, called by dos_services' definitions.
  void call(host::dos::Registers& r);
  void install() { handlers_ = true; }
  [[noreturn]] void end_process(int code);
  const char* environment(std::size_t* size) const;
  bool first_argument_quoted() const { return first_quoted_; }

 private:
  struct File {
    std::string bytes;
    bool read_only = false;
  };
  struct Open {
    bool used = false;
    std::string name;  // canonical; a device's is its own name
    bool device = false;
    std::uint32_t pos = 0;
    std::uint8_t access = 0, sharing = 0;
  };
  struct Holder {
    std::string name;
    std::uint8_t sharing, access;
  };
  struct Region {
    std::string name;
    std::uint32_t pos, size;
    bool ours;
    int handle;
    long until_ms = -1;  // the clock's time when another program gives it up
  };
  struct Fault {
    std::uint8_t function;
    std::uint16_t error;
    std::string name;
    int times;
  };

  static constexpr long START_MS = 10L * 60 * 60 * 1000;  // 10:00
  static constexpr long DAY_MS = 24L * 60 * 60 * 1000;

  // The canonical name, or the DOS error of the folder on the way (3) or
  // the drive. A device name maps to itself.
  std::optional<std::string> canonical(const std::string& name,
                                       std::uint16_t* error) const;
  static bool is_device(const std::string& canonical);
  bool is_dir(const std::string& canonical) const;
  std::string parent_of(const std::string& canonical) const;
  int free_handle() const;
  bool conflicts(const std::string& name, std::uint8_t access,
                 std::uint8_t sharing) const;
  bool region_locked(const std::string& name, std::uint32_t pos,
                     std::uint32_t size, int by_handle) const;
  void find(host::dos::Registers& r, const std::string& name_pattern);
  void fill_found();
  bool check_drive(const std::string& canonical, host::dos::Registers& r);
  bool on_write_protected(const std::string& canonical) const;

  std::map<std::string, File> files_;
  std::map<std::string, bool> dirs_;  // searchable or not
  char drive_ = 'C';
  std::map<char, std::string> current_dirs_;
  char not_ready_ = 0;
  char write_protected_ = 0;
  std::string env_;
  bool first_quoted_ = false;
  std::vector<Open> handles_;
  std::optional<std::size_t> free_space_;
  bool share_ = false;
  std::size_t share_room_ = SIZE_MAX;  // locks the table holds
  std::vector<Holder> holders_;
  std::vector<Region> regions_;
  std::vector<Fault> faults_;
  int break_at_ = -1;
  std::string break_name_;
  int break_countdown_ = 0;
  int break_after_ = -1;
  bool break_next_ = false;
  bool handlers_ = false;
  unsigned breaks_ = 0;
  bool ended_ = false;
  void* dta_ = nullptr;
  std::vector<std::string> found_;  // what find-next hands out
  std::size_t next_found_ = 0;
  long clock_ms_ = START_MS;
  int commits_ = 0, disk_resets_ = 0;
  bool freedos_share_ = false;
  std::vector<Call> calls_;
  FakeDos* previous_;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAKE_DOS_H_
