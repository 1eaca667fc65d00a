// What the DOS start-up code hands to the rest of the program: the process's
// environment and its PSP, and the one way to end the run.
//
// Before main runs, the start-up code copies the PSP's command tail and the
// environment block into the program's own memory (the default transfer
// area at PSP:80h overlaps the tail, and the first find-first overwrites
// it), and releases DOS's copy of the environment. Read both from here.

#ifndef KELPIE_RUNTIME_DOS_STARTUP_H_
#define KELPIE_RUNTIME_DOS_STARTUP_H_

#include <cstddef>
#include <cstdint>

namespace kelpie::rt {

// The environment block as DOS gave it: "NAME=value" strings, each ending in
// a zero byte, an empty string, then (DOS 3 and later) a 16-bit count and
// the program's full name with its zero byte.
const char* env_block();
std::size_t env_block_size();

// The PSP's 128 bytes from 80h as they were at start: the tail's length,
// the tail, and its carriage return.
const char* command_tail();

// Whether main's argv[1] held a double quote on the command line.
bool first_argument_quoted();

// The segment of the program's PSP, which is also the segment of all its
// code and data.
std::uint16_t psp_segment();

// Bytes at the bottom of the stack that no call has reached yet, for the
// memory figures: in a build with KELPIE_DOS_STACK_PAINT on, whose start-up
// code paints the stack (it costs every run the time of the fill).
std::size_t stack_untouched();

// Ends the process with the code as its errorlevel (int 21h function 4Ch).
// Nothing is flushed or closed: whoever ends the run does that first.
[[noreturn]] void exit(int code);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_DOS_STARTUP_H_
