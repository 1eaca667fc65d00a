// The parts of the host layer that are the same on every platform.

#include "host/host.h"

#include <cerrno>

namespace kelpie::host {

bool create_temp_file(Host& host, File* file, std::string* name) {
  for (unsigned n = 1; n <= 65535; ++n) {
    *name = "TMP" + std::to_string(n) + ".$$$";
    if (host.open(*name, OpenMode::kCreateExclusive, file)) return true;
    if (host.last_error() != EEXIST) break;
  }
  name->clear();
  return false;
}

}  // namespace kelpie::host
