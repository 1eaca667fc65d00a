// How the runtime ends a run that cannot go on: memory ran out, or the C++
// library met what a correct program never does (a logic error, an index
// out of range, a call of a pure virtual function, ...). The runtime knows
// nothing of the program above it, so the program hands it the way to end
// the run: a handler that it installs here.

#ifndef KELPIE_RUNTIME_FAULT_H_
#define KELPIE_RUNTIME_FAULT_H_

namespace kelpie::rt {

enum class Fault : unsigned char {
  OUT_OF_MEMORY,        // an allocation found no block free
  ARRAY_TOO_LONG,       // new[] of more elements than a size can count
  LENGTH_ERROR,         // a container grown past its largest size
  LOGIC_ERROR,          // the library's checks of its own use
  OUT_OF_RANGE,         // an index or position outside what it names
  INVALID_ARGUMENT,     // a conversion given what it cannot convert
  EMPTY_FUNCTION_CALL,  // a call of a std::function that holds none
  PURE_VIRTUAL_CALL,    // a call of a pure virtual function
};

// Ends the run for the cause; it does not return. Null until the program
// installs one.
using FaultHandler = void (*)(Fault cause);
extern FaultHandler fault_handler;

// Hands the cause to the installed handler; without one (or should the
// handler return) the process ends with errorlevel 3, as an I/O error.
[[noreturn]] void fault(Fault cause);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_FAULT_H_
