// The handler of the runtime's faults, which the program installs, on its
// own: the host's builds of the DOS pieces link it without the rest of the
// runtime. fault() itself, which ends the process through the runtime's
// exit, is part of the DOS runtime's C++ ABI (cxx_abi.cc).

#include "runtime/fault.h"

namespace kelpie::rt {

FaultHandler fault_handler = nullptr;

}  // namespace kelpie::rt
