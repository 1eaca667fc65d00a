// The handler of the runtime's faults, which the program installs. (fault
// itself, which ends the process, is part of the DOS runtime's C++ ABI.)

#include "runtime/fault.h"

namespace kelpie::rt {

FaultHandler fault_handler = nullptr;

}  // namespace kelpie::rt
