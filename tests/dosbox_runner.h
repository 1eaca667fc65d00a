// Test support: running a DOS build (KELPIE.EXE, or any DOS program) inside
// DOSBox ($KELPIE_DOSBOX) in a temporary board.
//
// One start of the emulator serves every run of a test process: RUNNER.COM
// (tests/dos/runner.asm) stays inside it and runs one program after another
// on request files from the host, so a run costs a few milliseconds, not the
// emulator's start of most of a second. Before each run the board's root is
// mounted anew as drive BOARD_DRIVE, which makes DOSBox see every file and
// folder the host made in it since; the run's current folder lies on that
// drive. Drive C holds the runner and the program, as C:\<NAME>, its file
// name in upper case.
//
// The arguments become one command line, quoted as DOS C start-up code
// splits it; a line longer than a command tail holds (126 bytes) is cut
// there, and CMDLINE (unless the run sets it) carries it whole. Standard
// output and standard error are files inside the emulator, read back after
// the run; they may also be closed, or standard error may share standard
// output's file. What DOS has no counterpart for (an unprivileged user, the
// file-size limit, full and broken streams, more drives) fails the run, so
// that a test that needs it is marked as one that does not hold on DOS. A
// run past its deadline (at most 10 seconds here: a run takes milliseconds)
// ends the emulator and counts as timed out; the next run starts a new one.

#ifndef KELPIE_TESTS_DOSBOX_RUNNER_H_
#define KELPIE_TESTS_DOSBOX_RUNNER_H_

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {

// The emulator's settings, so that nothing is read from a home folder: no
// sound, no devices, the DOS programs run as fast as the host allows. The
// tests beside DOSBox (tests/dos/) start it with the same settings.
inline constexpr char DOSBOX_CONF[] =
    "[sdl]\noutput=surface\n"
    "[dosbox]\nmemsize=16\n"
    "[cpu]\ncore=normal\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    "[sblaster]\nsbtype=none\noplmode=none\n"
    "[gus]\ngus=false\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[joystick]\njoysticktype=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\n"
    "serial3=disabled\nserial4=disabled\n"
    "[dos]\nxms=false\nems=false\numb=false\n"
    "[ipx]\nipx=false\n"
    "[autoexec]\n";

Result run_in_dosbox(const TempBoard& board,
                     const std::vector<std::string>& args,
                     const RunOptions& options);

// The command line that DOS C start-up code splits into `args`: each
// argument, quoted where it holds blanks or double quotes or is empty,
// after a blank.
std::string dos_command_line(const std::vector<std::string>& args);

// The most bytes a DOS command tail holds.
inline constexpr std::size_t DOS_TAIL_MAX = 126;

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_DOSBOX_RUNNER_H_
