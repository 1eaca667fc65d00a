// The program's arguments on DOS, made from what DOS hands a program: the
// command tail of its PSP and its environment block. DOS gives no argument
// vector; this splits the tail as DOS C start-up code always has, so that a
// batch file's quoting means what it meant to the board's other tools.
//
// Portable code without DOS calls: the start-up code passes in its copies of
// the tail and the block, and the host build tests it.
//
// Every length here, as everywhere in the runtime, is taken with strnlen,
// bounded by the bytes that hold the text.

#ifndef KELPIE_RUNTIME_COMMAND_LINE_H_
#define KELPIE_RUNTIME_COMMAND_LINE_H_

#include <cstddef>

namespace kelpie::rt {

struct Arguments {
  int argc;
  char** argv;  // argv[argc] is a null pointer
  // argv[1]'s text on the command line held a double quote: "*" and ""*""
  // give the same argument as a bare *, and only this tells them apart.
  bool first_quoted = false;
  // The tail is full and no CMDLINE carries the line on: the shell may have
  // cut a longer line, so the run must do nothing (argc is 0, argv null).
  bool cut = false;
};

// What a run whose line may have been cut writes to standard error before
// it ends with code 5.
inline constexpr char CUT_LINE_MESSAGE[] =
    "The command line is longer than DOS passes (126 bytes); nothing was "
    "done.\r\n";

// Where the parts of an environment block lie: "NAME=value" strings, each
// ending in a zero byte, an empty string, then (DOS 3 and later) a 16-bit
// count and, when it is not zero, the program's full name with its zero.
struct EnvironmentLayout {
  std::size_t size;     // of the block, through the name's zero byte
  std::size_t program;  // the offset of the program's name; 0 for none
};

// Walks a block once, reading byte i (i < limit) as byte_at(i); the start-up
// code walks DOS's block in place before it copies it, the tests a string.
// A block cut short by `limit` has no program's name, and a size of `limit`.
template <typename ByteAt>
EnvironmentLayout environment_layout(ByteAt byte_at, std::size_t limit) {
  std::size_t i = 0;
  // The strings, up to the empty one.
  while (i < limit && byte_at(i) != 0) {
    while (i < limit && byte_at(i) != 0) ++i;
    ++i;
  }
  if (i >= limit) return {limit, 0};
  ++i;  // the empty string's zero byte
  if (i + 2 > limit || (byte_at(i) | byte_at(i + 1)) == 0) return {i, 0};
  std::size_t program = i + 2;
  for (i = program; i < limit; ++i)
    if (byte_at(i) == 0) return {i + 1, program};
  return {limit, 0};
}

// The environment block that the program was given, with its layout.
struct Environment {
  const char* block = "";
  std::size_t size = 0;
  const char* program = nullptr;  // the program's full name, or nullptr
};

// The arguments of the program. `psp_tail` is the copied command tail (the
// PSP's bytes from 80h: a length byte, then the text, 128 bytes in all);
// `env` is the copied environment block. argv[0] is the program's name
// ("" when the block has none). When the tail is full (126 bytes) and
// CMDLINE holds the whole line, as shells that pass longer lines leave it,
// the arguments come from CMDLINE after the program's name, but only when
// that part begins with the tail's bytes (a CMDLINE left by an earlier
// program is passed over). A full tail that no CMDLINE carries on, exactly
// 126 bytes included (DOS cuts a longer line to that without a word), gives
// no arguments but `cut`. The arguments are allocated once and never freed:
// the vector, and one block of their texts; argv[0] is the block's own
// name.
Arguments dos_arguments(const char* psp_tail, const Environment& env);

// As dos_arguments, for the start-up code's own copy of the block: a line
// taken from CMDLINE is split in its own bytes, which are first moved
// behind the block's other strings and then leave the block (env->size ends
// before them), so that a long line is held once in the heap.
Arguments dos_arguments_in_place(const char* psp_tail, Environment* env);

// The value of `name` in the environment block (strings "NAME=value" up to
// the empty one), or nullptr when it is not set. Names match exactly.
const char* env_value(const char* env, std::size_t env_size, const char* name);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_COMMAND_LINE_H_
