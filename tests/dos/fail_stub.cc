// A stand-in for the DOS failure path, until it joins the build: a failure
// ends the process with its code (without finish) and says on standard
// output how much of the heap and the stack the run left untouched, for the
// memory figures. The driver's catch is compiled with exceptions meanwhile;
// the compiler's entries that it needs trap if reached.

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "result_code.h"
#include "runtime/dos_startup.h"
#include "runtime/heap.h"

namespace kelpie {

void fail(ResultCode code, std::string) {
  char line[80];
  int n = std::snprintf(
      line, sizeof line,
      "stand-in: code %d, heap untouched %u, stack %u, lowest frame %x\r\n",
      code, static_cast<unsigned>(rt::heap_untouched()),
      static_cast<unsigned>(rt::stack_untouched()),
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(line)));
  host::system_host().append(1, line, static_cast<std::size_t>(n));
  rt::exit(code);
}

}  // namespace kelpie

extern "C" {
void* __cxa_begin_catch(void*) {
  __builtin_trap();
}
void __cxa_end_catch() {
  __builtin_trap();
}
void __cxa_rethrow() {
  __builtin_trap();
}
void _Unwind_Resume(void*) {
  __builtin_trap();
}
int __gxx_personality_v0() {
  __builtin_trap();
}
}
namespace std {
void terminate() noexcept {
  __builtin_trap();
}
}  // namespace std
// The type information of the caught types points at this table.
asm(".globl _ZTVN10__cxxabiv117__class_type_infoE\n"
    ".section .rodata._ZTVN10__cxxabiv117__class_type_infoE,\"a\"\n"
    "_ZTVN10__cxxabiv117__class_type_infoE: .long 0, 0, 0, 0\n"
    ".text");
