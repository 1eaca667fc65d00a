// The stand-in split of the command tail: argv[0] is the program's name from
// the environment block's tail, and the tail is cut at blanks and tabs,
// without the quoting rules of the real split.

#include "runtime/command_line_stub.h"

namespace kelpie::rt {

Arguments dos_arguments(const char* psp_tail, const char* env_block,
                        std::size_t env_size) {
  static char empty[] = "";
  static char tail[128];
  static char* argv[64] = {empty};
  int argc = 1;
  // The strings end with an empty one; a 16-bit count and the name follow.
  for (std::size_t i = 0; i + 1 < env_size; ++i) {
    if (env_block[i] == 0 && (i == 0 || env_block[i + 1] == 0)) {
      std::size_t name = i == 0 ? 3 : i + 4;
      if (name < env_size) argv[0] = const_cast<char*>(env_block + name);
      break;
    }
  }
  std::size_t length = static_cast<unsigned char>(psp_tail[0]);
  if (length > 126) length = 126;
  for (std::size_t i = 0; i < length; ++i) tail[i] = psp_tail[1 + i];
  for (std::size_t i = 0; i < length && argc < 63;) {
    while (i < length && (tail[i] == ' ' || tail[i] == '\t')) tail[i++] = 0;
    if (i == length) break;
    argv[argc++] = tail + i;
    while (i < length && tail[i] != ' ' && tail[i] != '\t') ++i;
  }
  argv[argc] = nullptr;
  return {argc, argv};
}

}  // namespace kelpie::rt
