// What the C++ library and the compiler's C++ ABI give a hosted program,
// made for the DOS build: operator new and delete on the runtime's heap, the
// library's __throw_* functions, and the few ABI entries that compiled code
// calls. Nothing throws on DOS: each of these failures is a fault of its
// own cause, which the program's handler ends the run for.

#include <bits/functexcept.h>

#include <cstddef>
#include <new>

#include "runtime/dos_startup.h"
#include "runtime/fault.h"
#include "runtime/heap.h"

using kelpie::rt::Fault;
using kelpie::rt::fault;

void kelpie::rt::fault(Fault cause) {
  if (fault_handler != nullptr) fault_handler(cause);
  exit(3);
}

namespace {

void* allocate(std::size_t n) {
  void* p = kelpie::rt::heap_allocate(n);
  if (p == nullptr) fault(Fault::OUT_OF_MEMORY);
  return p;
}

}  // namespace

void* operator new(std::size_t n) {
  return allocate(n);
}
void* operator new[](std::size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  kelpie::rt::heap_free(p);
}
void operator delete[](void* p) noexcept {
  kelpie::rt::heap_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  kelpie::rt::heap_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  kelpie::rt::heap_free(p);
}

namespace std {

void __throw_bad_alloc() {
  fault(Fault::OUT_OF_MEMORY);
}
void __throw_bad_array_new_length() {
  fault(Fault::ARRAY_TOO_LONG);
}
void __throw_length_error(const char*) {
  fault(Fault::LENGTH_ERROR);
}
void __throw_logic_error(const char*) {
  fault(Fault::LOGIC_ERROR);
}
void __throw_out_of_range(const char*) {
  fault(Fault::OUT_OF_RANGE);
}
void __throw_out_of_range_fmt(const char*, ...) {
  fault(Fault::OUT_OF_RANGE);
}
void __throw_invalid_argument(const char*) {
  fault(Fault::INVALID_ARGUMENT);
}
void __throw_bad_function_call() {
  fault(Fault::EMPTY_FUNCTION_CALL);
}

}  // namespace std

extern "C" {

// A call of a pure virtual function (never made by a correct program).
void __cxa_pure_virtual() {
  fault(Fault::PURE_VIRTUAL_CALL);
}

// Destructors of static objects: none runs on DOS, where every run ends
// through finish, which closes what is open itself.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

}  // extern "C"
