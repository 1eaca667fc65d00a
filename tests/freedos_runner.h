// Test support: running KELPIE.EXE under FreeDOS, a real DOS kernel and its
// shell FreeCOM, in QEMU, in a temporary board.
//
// The design is one boot per test, for a labelled subset of cases (not a
// DOS runner that stays resident for a whole suite). A test writes down
// what DOS is to do, in order: runs of the program under test, and lines
// of the batch file that FreeCOM runs as AUTOEXEC.BAT (loading SHARE,
// ASSIGN, ATTRIB, a run whose errorlevel FreeCOM itself tests). boot()
// then makes the disks, starts QEMU, waits until the batch file has run to
// its end, and reads drive C: back into the board, so that the test checks
// the board's files on the host as after any run. A boot costs one to five
// seconds of one CPU under QEMU's emulation, so only the cases that want a
// real DOS kernel are run this way; the whole suite runs in DOSBox
// (dosbox_runner.h), where one start of the emulator serves every run.
//
// The disks:
//   A:  a copy of the FreeDOS boot floppy ($KELPIE_FREEDOS_IMG, else the
//       one the build names), with the test's batch file as AUTOEXEC.BAT,
//       the program under test as A:\KELPIE.EXE, and the tests' DOS
//       programs: RUNONE.COM (tests/dos/runner.asm, one request per start),
//       LOCKER.COM, CTRLC.COM, MARKS.COM and QUIT.COM (tests/freedos/);
//   B:  a floppy drive with no disk in it: a real critical error;
//   C:  the board's folder, one FAT16 partition of a sparse hard disk image
//       larger than 504 MiB (the BIOS's translated geometry then is the one
//       the partition table was written with);
//   D:  only when asked: a small FAT partition on a second such disk, filled
//       up so that a write to it is cut short.
//
// A run of the program goes through RUNONE.COM, which reads its request
// (the current folder, the program, the command tail, the environment, the
// streams) from A:\Knnnnnnn.REQ and leaves its standard output, standard
// error and errorlevel beside it. A run beside a held file starts
// RUNONE.COM from LOCKER.COM, which holds a file open and a region of it
// locked with function 5Ch (SHARE must be loaded by a batch line) and says
// "HELD" on QEMU's debug console before it starts the program, so that the
// program is not started by the batch file (no "Terminate batch job"
// question on Ctrl-C). A boot can then type Ctrl-C through QEMU's monitor
// once the file is held. A run that CTRLC.COM starts gets Ctrl-C pressed
// at a chosen point of its own: after its nth write to a file it opened
// (or to a file of a given name). A batch line may start the program
// through MARKS.COM, which says "START" on the debug console just before
// the program starts and "ERRORLEVEL n" once it has ended: a boot can then
// be cut off, as by a power cut, a chosen time after the start (QEMU
// killed, so that what FreeDOS kept in its own buffers is lost, and what
// it had written to the disk stays), and the next boot of the same
// machine can go on from the disk that the cut left.
// QUIT.COM ends QEMU at the end of the batch file; a boot that does not get
// there by its deadline is stopped, and a screendump of DOS's screen is kept as
// the test's evidence. With $KELPIE_FREEDOS_KEEP set, the disks of every boot
// are kept, and their folder named on standard error.

#ifndef KELPIE_TESTS_FREEDOS_RUNNER_H_
#define KELPIE_TESTS_FREEDOS_RUNNER_H_

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {

// The FreeDOS boot floppy: $KELPIE_FREEDOS_IMG when set, else the one the
// build names; "" when that is not a file.
std::string freedos_image();

// Why FreeDOS tests cannot run here ("" when they can): not run by the
// FreeDOS runner, no floppy, no QEMU, no mtools, the tests' DOS programs not
// built.
std::string freedos_missing();

// Inside a test: skip it, saying why, unless FreeDOS can boot here; with
// $KELPIE_FREEDOS_REQUIRED set (the scripts set it where the floppy is),
// fail it instead, so that a suite that should boot FreeDOS never passes
// without.
#define KELPIE_NEEDS_FREEDOS()                                      \
  if (const std::string why = ::kelpie::testing::freedos_missing(); \
      !why.empty()) {                                               \
    if (::kelpie::testing::freedos_required())                      \
      GTEST_FAIL() << "FreeDOS tests cannot run: " << why;          \
    GTEST_SKIP() << "FreeDOS tests skipped: " << why;               \
  }

// Whether $KELPIE_FREEDOS_REQUIRED is set.
bool freedos_required();

// Inside a test: boots `machine` (a FreeDos, with BootOptions or none) and
// fails the test unless the batch file ran to its end, saying why and what
// DOS wrote on the debug console.
#define BOOT(machine, ...)                                              \
  do {                                                                  \
    ::kelpie::testing::BootResult booted = (machine).boot(__VA_ARGS__); \
    ASSERT_TRUE(booted.finished)                                        \
        << booted.why << "\ndebug console: " << booted.debug;           \
  } while (0)

// A file that LOCKER.COM holds open while the program runs, as a board's
// own program holds it.
struct HeldFile {
  std::string name;         // a DOS name, C:\DATA\USERFILE.DAT
  bool deny_write = false;  // opened deny-write, else deny-none
  long lock_offset = 0;     // the region locked with function 5Ch
  long lock_length = 0;     // (0: none)
  // The lock given up while the program waits for it, as by a run that
  // ends: at the program's third try for a lock from `lock_offset`
  // (locker.asm), which LOCKER.COM then says on the debug console ("GIVEN
  // UP").
  bool given_up_at_third_try = false;
  // With bytes (at most 16, none of them blank), the lock given up so too,
  // and `written` written at `written_at` of the file just before, as by
  // another program that changes the file while the program waits for its
  // lock; LOCKER.COM says "WRITTEN" (else "WRITE FAILED").
  long written_at = 0;
  std::string written;
};

struct BootOptions {
  // The longest the boot may take, from QEMU's start to QUIT.COM.
  int deadline_seconds = 60;
  // Type Ctrl-C through the monitor once LOCKER.COM holds its file (after
  // `ctrl_c_delay_ms` more, so that the program it starts is waiting).
  bool ctrl_c_when_held = false;
  int ctrl_c_delay_ms = 3000;
  // Drive D:, a FAT partition of `full_disk_kib` KiB that a file fills up
  // to its last byte of free space.
  bool full_disk = false;
  int full_disk_kib = 1024;
  // A power cut: QEMU killed (SIGKILL) `cut_after_start_ms` after MARKS.COM
  // said "START" (-1: no cut). Drive C: is then read back as the cut left
  // it on the disk, as far as mtools can read it.
  int cut_after_start_ms = -1;
  // Drive C: is the disk that this machine's last boot left (after a cut
  // too), not one made again from the board's folder.
  bool same_disk = false;
};

struct BootResult {
  bool finished = false;  // the batch file ran to its end
  bool cut = false;       // QEMU was killed as cut_after_start_ms asked
  std::string debug;      // what DOS wrote to QEMU's debug console
  std::string evidence;   // on a timeout, the screendump kept
  std::string why;        // what went wrong, when it did not finish
  // When the host saw MARKS.COM's "START" and its "ERRORLEVEL", in
  // milliseconds from QEMU's start (-1: not seen; the host looks every 5
  // ms). Only the difference of two means anything.
  long start_seen_ms = -1, end_seen_ms = -1;
};

class FreeDos {
 public:
  // A boot whose drive C: is `board`'s folder.
  explicit FreeDos(const TempBoard& board);
  ~FreeDos();
  FreeDos(const FreeDos&) = delete;
  FreeDos& operator=(const FreeDos&) = delete;

  // A line of CONFIG.SYS, added after the floppy's own.
  void config(const std::string& line);
  // A line of the batch file, as it stands. The batch file starts in the
  // root of drive C: with PATH=A:\FDOS.
  void line(const std::string& text);
  // A run of the program under test, or of options.argv0 (a DOS name),
  // with options.cwd on C: and options.env as its whole environment; its
  // Result after boot(). Standard input is NUL or closed, standard output
  // and error a file each, closed, or one file for both. A command line
  // longer than a tail holds (126 bytes) is cut there, and CMDLINE (unless
  // the run sets it) carries it whole, as DOS 7 passes it; FreeCOM itself
  // runs no such line.
  int run(const std::vector<std::string>& args, const RunOptions& options = {});
  // The same run, started by LOCKER.COM while it holds `held` open (and,
  // with a length, a region of it locked).
  int run_holding(const HeldFile& held, const std::vector<std::string>& args,
                  const RunOptions& options = {});
  // The same run, started by CTRLC.COM, which presses Ctrl-C once the
  // program's `writes`th write of bytes to a file that it opened itself
  // (function 40h on a handle above 4; with `file`, only to a file that it
  // opened or created by that last name, USERFILE.DAT) has returned, and
  // says "PRESSED" on the debug console. DOS finds the key at its next
  // look: at the next call under BREAK=ON (config).
  int run_pressing_ctrl_c(int writes, const std::vector<std::string>& args,
                          const RunOptions& options = {},
                          const std::string& file = "");
  // Lines that record FreeCOM's errorlevel under `name` (at most 8
  // letters), as IF ERRORLEVEL tells it: read back with errorlevel(name),
  // 0 to 9, 10 for 10 or more.
  void record_errorlevel(const std::string& name);

  // Boots, runs the batch file and reads drive C: back into the board (its
  // folder then holds exactly what C: holds).
  BootResult boot(const BootOptions& options = {});
  // A new batch file for the next boot of this machine: the lines and runs
  // given so far are dropped (the results of earlier boots' runs go with
  // the next boot); CONFIG.SYS's lines stay.
  void next_boot();

  // After boot(): a run's Result (timed_out when it did not end), a file
  // of drive A: ("" when missing), the errorlevel recorded under `name`
  // (-1 when none was: not even IF ERRORLEVEL 0 held).
  Result result(int run) const;
  std::string file_a(const std::string& name) const;
  int errorlevel(const std::string& name) const;

 private:
  std::string name(int run, const char* ext) const;
  // A run whose RUNONE.COM line follows `starter` ("" or a program that
  // starts it, with its arguments and a blank).
  int run_started_by(const std::string& starter,
                     const std::vector<std::string>& args,
                     const RunOptions& options);

  const TempBoard& board_;
  std::string dir_;
  std::vector<std::string> config_, batch_;
  std::vector<RunOptions> runs_;  // each run's options, for result()
  int count_ = 0;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FREEDOS_RUNNER_H_
