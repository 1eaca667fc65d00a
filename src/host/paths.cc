// The path rules that are the same on every platform.

#include "host/paths.h"

#include <cerrno>

namespace kelpie::host {

int create_temp_file(Host& host, File* file, std::string* name) {
  int error = 0;
  for (unsigned n = 1; n <= 65535; ++n) {
    *name = "TMP" + std::to_string(n) + ".$$$";
    error = open_file(host, *name, OpenMode::kCreateExclusive, file);
    if (error == 0) return 0;
    if (error != EEXIST) break;
  }
  name->clear();
  return error;
}

}  // namespace kelpie::host
