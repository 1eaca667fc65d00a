// The seam between the DOS host and DOS itself: one call per DOS service
// (int 21h), the program's interrupt handlers, the environment block, what
// the split of the command line recorded, and the end of the process. The
// DOS build defines these with a few lines of assembly (dos_services_dos.cc);
// the host build's unit tests define them with an in-memory DOS, so that
// host_dos.cc is the same code in both.

#ifndef KELPIE_HOST_DOS_SERVICES_H_
#define KELPIE_HOST_DOS_SERVICES_H_

#include <cstddef>
#include <cstdint>

namespace kelpie::host::dos {

// The registers of a DOS call, in and out. A buffer that DOS reads or fills
// is passed by its address: DS:DX, DS:SI or ES:DI then point at it in the
// program's own segment, in place of the number in dx, si or di.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  void* ds_dx = nullptr;
  void* ds_si = nullptr;
  void* es_di = nullptr;
  bool carry = false;  // set when the call failed; ax then holds DOS's error
};

// Calls DOS (int 21h) with the registers and leaves its answer in them.
void call(Registers& regs);

// The DOS error codes that the host tells apart.
enum Error : std::uint16_t {
  INVALID_FUNCTION = 1,
  FILE_NOT_FOUND = 2,
  PATH_NOT_FOUND = 3,
  ACCESS_DENIED = 5,
  INVALID_HANDLE = 6,
  NO_MORE_FILES = 18,
  WRITE_PROTECTED = 19,
  NOT_READY = 21,
  SHARING_VIOLATION = 32,
  LOCK_VIOLATION = 33,
  SHARING_BUFFER_EXCEEDED = 36,
  FILE_EXISTS = 80,
  FAIL_ON_INT24 = 83,
};

// Installs the program's handlers for the rest of the process (DOS puts
// back the caller's own when the process ends): the critical-error handler
// (int 24h) answers every error with Fail, so that the call that met it
// fails with an error instead of asking "Abort, Retry, Fail?"; and the
// Ctrl-C and Ctrl-Break handler (int 23h) counts the break and returns, so
// that DOS carries on with the call that it interrupted and the program
// goes on as though nothing had happened, until it looks at the count.
void install_handlers();

// The breaks that the int 23h handler has counted since it was installed.
// It wraps past 65535; only a change of it means anything.
unsigned breaks();

// The environment block as the process was given it: its strings, the
// double zero, then the word count and the program's path. Sets *size.
const char* environment_block(std::size_t* size);

// Whether main's argv[1] held a double quote on the command line, as the
// start-up code's split of it recorded.
bool first_argument_quoted();

// Ends the process with the exit code (function 4Ch).
[[noreturn]] void exit_process(int code);

}  // namespace kelpie::host::dos

#endif  // KELPIE_HOST_DOS_SERVICES_H_
