// What the C++ library and the compiler's C++ ABI give a hosted program,
// made for the DOS build: operator new and delete on the runtime's heap, the
// library's __throw_* functions, and the few ABI entries that compiled code
// calls. Nothing throws on DOS: each of these failures ends the run through
// fail, with result code 3 as an allocation that fails.

#include <bits/functexcept.h>

#include <cstddef>
#include <new>

#include "result_code.h"
#include "runtime/heap.h"

namespace {

[[noreturn]] void out_of_memory() {
  kelpie::fail(kelpie::RC_IO);
}

void* allocate(std::size_t n) {
  void* p = kelpie::rt::heap_allocate(n);
  if (p == nullptr) out_of_memory();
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
  out_of_memory();
}
void __throw_bad_array_new_length() {
  out_of_memory();
}
void __throw_length_error(const char*) {
  out_of_memory();
}
void __throw_logic_error(const char*) {
  out_of_memory();
}
void __throw_out_of_range(const char*) {
  out_of_memory();
}
void __throw_out_of_range_fmt(const char*, ...) {
  out_of_memory();
}
void __throw_invalid_argument(const char*) {
  out_of_memory();
}
void __throw_bad_function_call() {
  out_of_memory();
}

}  // namespace std

extern "C" {

// A call of a pure virtual function (never made by a correct program).
void __cxa_pure_virtual() {
  out_of_memory();
}

// Destructors of static objects: none runs on DOS, where every run ends
// through finish, which closes what is open itself.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

}  // extern "C"
