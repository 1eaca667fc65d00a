// The DOS side of dos_services.h, for KELPIE.EXE: int 21h with the
// registers set from a Registers, and the program's int 23h and int 24h
// handlers. The program is one 64 KiB segment (CS, DS, ES and SS alike), so
// an address is an offset in it.

#include <cstdint>

#include "host/dos_services.h"
#include "runtime/dos_startup.h"

extern "C" {
// The breaks counted by the Ctrl-C handler, which only an interrupt writes.
volatile std::uint16_t kelpie_breaks = 0;
void kelpie_break_entry();
void kelpie_critical_error_entry();
}

// Int 23h: DOS calls it with the registers of the interrupted int 21h call
// and, when it returns with IRET, makes that call again from its start. So
// the handler changes no register, only the count (through CS, the
// program's one segment whatever DS holds), and the program goes on where
// it was.
// Int 24h: every critical error is answered with Fail (AL = 3), so that the
// failed call returns an error to the program.
asm(R"(
  .text
  .globl kelpie_break_entry
kelpie_break_entry:
  incw %cs:kelpie_breaks
  iretw

  .globl kelpie_critical_error_entry
kelpie_critical_error_entry:
  movb $3, %al
  iretw
)");

namespace kelpie::host::dos {
namespace {

std::uint16_t offset_of(const void* address) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Points interrupt `number` at a handler of this segment (function 25h).
void set_vector(std::uint8_t number, void (*handler)()) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x2500 | number);
  std::uint16_t dx =
      static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
  asm volatile("int $0x21" : "+a"(ax) : "d"(dx) : "memory", "cc");
}

}  // namespace

void call(Registers& r) {
  std::uint16_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si,
                di = r.di;
  if (r.ds_dx != nullptr) dx = offset_of(r.ds_dx);
  if (r.ds_si != nullptr) si = offset_of(r.ds_si);
  if (r.es_di != nullptr) di = offset_of(r.es_di);
  std::uint8_t carry;
  asm volatile("int $0x21\n\tsetc %[carry]"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si),
                 "+D"(di), [carry] "=qm"(carry)
               :
               : "memory", "cc");
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.si = si;
  r.di = di;
  r.carry = carry != 0;
}

void install_handlers() {
  set_vector(0x23, kelpie_break_entry);
  set_vector(0x24, kelpie_critical_error_entry);
}

unsigned breaks() {
  return kelpie_breaks;
}

const char* environment_block(std::size_t* size) {
  *size = rt::env_block_size();
  return rt::env_block();
}

bool first_argument_quoted() {
  return rt::first_argument_quoted();
}

void exit_process(int code) {
  rt::exit(code);
}

}  // namespace kelpie::host::dos
