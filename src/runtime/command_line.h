// The program's arguments on DOS, made from what DOS hands a program: the
// command tail of its PSP and its environment block. DOS gives no argument
// vector; this splits the tail as DOS C start-up code always has, so that a
// batch file's quoting means what it meant to the board's other tools.
//
// Portable code without DOS calls: the start-up code passes in its copies of
// the tail and the block, and the host build tests it.

#ifndef KELPIE_RUNTIME_COMMAND_LINE_H_
#define KELPIE_RUNTIME_COMMAND_LINE_H_

#include <cstddef>

namespace kelpie::rt {

struct Arguments {
  int argc;
  char** argv;  // argv[argc] is a null pointer
  // The tail is full and no CMDLINE carries the line on: the shell may have
  // cut a longer line, so the run must do nothing (argc is 0, argv null).
  bool cut = false;
};

// What a run whose line may have been cut writes to standard error before
// it ends with code 5.
inline constexpr char CUT_LINE_MESSAGE[] =
    "The command line is longer than DOS passes (126 bytes); nothing was "
    "done.\r\n";

// The arguments of the program. `psp_tail` is the copied command tail (the
// PSP's bytes from 80h: a length byte, then the text, 128 bytes in all);
// `env` and `env_size` are the copied environment block, its strings, the
// double zero, the word count and the program's path. argv[0] is that path
// ("" when the block has none). When the tail is full (126 bytes) and CMDLINE
// holds the whole line, as shells that pass longer lines leave it, the
// arguments come from CMDLINE after the program's name, but only when that
// part begins with the tail's bytes (a CMDLINE left by an earlier program
// is passed over). A full tail that no CMDLINE carries on, exactly 126
// bytes included (DOS cuts a longer line to that without a word), gives
// no arguments but `cut`. The arguments are allocated once and never
// freed: the vector, and one block of their texts that argv[0] begins.
Arguments dos_arguments(const char* psp_tail, const char* env,
                        std::size_t env_size);

// The value of `name` in the environment block (strings "NAME=value" up to
// the double zero), or nullptr when it is not set. Names match exactly.
const char* env_value(const char* env, std::size_t env_size, const char* name);

// The program's path from the block's tail, or nullptr when there is none.
const char* program_path(const char* env, std::size_t env_size);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_COMMAND_LINE_H_
