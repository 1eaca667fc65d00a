// The stand-in split of the command tail: argv[0] is the program's name from
// the environment block's tail, and no other argument is passed.

#include "runtime/command_line_stub.h"

#include <cstring>

namespace kelpie::rt {

Arguments dos_arguments(const char*, const char* env_block,
                        std::size_t env_size) {
  static char empty[] = "";
  static char* argv[2] = {empty, nullptr};
  // The strings end with an empty one; a 16-bit count and the name follow.
  for (std::size_t i = 0; i + 1 < env_size; ++i) {
    if (env_block[i] == 0 && (i == 0 || env_block[i + 1] == 0)) {
      std::size_t name = i == 0 ? 3 : i + 4;
      if (name < env_size) argv[0] = const_cast<char*>(env_block + name);
      break;
    }
  }
  return {1, argv};
}

}  // namespace kelpie::rt
