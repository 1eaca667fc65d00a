// The split of the command tail into main's arguments, as the start-up code
// calls it: a stand-in until the real split (command_line.h) joins the
// build.

#ifndef KELPIE_RUNTIME_COMMAND_LINE_STUB_H_
#define KELPIE_RUNTIME_COMMAND_LINE_STUB_H_

#include <cstddef>

namespace kelpie::rt {

struct Arguments {
  int argc;
  char** argv;
};

// psp_tail: the PSP's 128 bytes from 80h (length, tail, carriage return);
// env_block: the environment block of env_size bytes.
Arguments dos_arguments(const char* psp_tail, const char* env_block,
                        std::size_t env_size);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_COMMAND_LINE_STUB_H_
