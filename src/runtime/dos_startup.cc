// The DOS start-up code: from the loader's entry to main and back to DOS.
//
// The loader enters at PSP:100h with the segments the MZ header names (see
// dos.ld). The entry first makes sure of a 386, then of DOS 3.3 or later
// (else it says which on standard error and ends with errorlevel 3); no
// floating-point unit is needed. It then sets DS, ES and SS to that
// one segment and the stack to the segment's top with the upper half of ESP
// zero (the compiled code addresses the stack through all of ESP), zeroes
// the static data that the file does not hold, and shrinks the program's
// memory block to its 64 KiB. prepare() copies what DOS left in the PSP and
// the environment, runs the static constructors and splits the command
// tail; a full tail that no CMDLINE carries on may have been cut by the
// shell, and ends the run there, before main, with its line on standard
// error and errorlevel 5. main is called with calll, since the compiled code
// returns with retl, and its return value becomes the errorlevel. The build
// passes a function's first arguments in registers (-mregparm=3 in
// cmake/Dos.cmake), so argc and argv go in EAX and EDX; they are pushed as
// well, where a build that passes every argument on the stack looks. In a
// freestanding build main is an ordinary C++ function, so the call names it as
// C++ names it: main(int, char**).

#include "runtime/dos_startup.h"

#include <cstring>

#include "runtime/command_line.h"
#include "runtime/heap.h"

asm(R"(
  .section .text.dos_entry,"ax",@progbits
  .globl _start
_start:
  movw %cs, %ax
  movw %ax, %ds
  # Up to the CPU's check, and in its refusal below, only what an 8086 runs
  # (the jumps there are short ones: the 386's near form with a 16-bit
  # offset is no 8086 instruction). Bits 12 to 15 of FLAGS stay set on an
  # 8086 and clear on a 286 in real mode; a 386 changes some.
  pushfw
  popw %ax
  movw %ax, %cx
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  andw $0xF000, %ax
  jz .Lno_386
  cmpw $0xF000, %ax
  je .Lno_386
  # DOS 3.3 or later: function 30h gives the major version in AL, the minor
  # one (30 for 3.30) in AH; DOS 1 gives 0.
  movb $0x30, %ah
  int $0x21
  cmpb $3, %al
  ja .Ldos_ok
  jb .Lold_dos
  cmpb $30, %ah
  jae .Ldos_ok
.Lold_dos:
  movw $.Lneeds_dos, %dx
  movw $.Lneeds_dos_end - .Lneeds_dos, %cx
  jmp .Lrefuse
.Ldos_ok:
  movw %cs, %ax
  cli
  movw %ax, %ss
  movl $__stack_top, %esp
  sti
  movw %ax, %es
  cld
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  shrw $2, %cx
  xorl %eax, %eax
  rep stosl
  movb $0x4a, %ah
  movw $0x1000, %bx
  int $0x21
  calll kelpie_dos_prepare
  movl kelpie_dos_argc, %eax
  movl kelpie_dos_argv, %edx
  pushl %edx
  pushl %eax
  calll _Z4mainiPPc
  movb $0x4c, %ah
  int $0x21
  # Another CPU or an older DOS: its line on standard error (function 40h
  # on handle 2, which "> NUL" leaves on the screen) and errorlevel 3. On
  # DOS 1, which has neither handles nor function 4Ch, int 20h ends it.
.Lno_386:
  movw $.Lneeds_386, %dx
  movw $.Lneeds_386_end - .Lneeds_386, %cx
.Lrefuse:
  movw $2, %bx
  movb $0x40, %ah
  int $0x21
  movw $0x4C03, %ax
  int $0x21
  int $0x20

  .section .rodata.dos_entry,"a",@progbits
.Lneeds_386:
  .ascii "KELPIE.EXE needs a 386 or later.\r\n"
.Lneeds_386_end:
.Lneeds_dos:
  .ascii "KELPIE.EXE needs DOS 3.3 or later.\r\n"
.Lneeds_dos_end:
  .text
)");

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern char __heap_start[];
extern char __heap_end[];
int kelpie_dos_argc;
char** kelpie_dos_argv;
void kelpie_dos_prepare();
}

namespace kelpie::rt {
namespace {

// Where the PSP keeps the command tail and the environment's segment.
constexpr std::uintptr_t PSP_TAIL = 0x80;
constexpr std::uintptr_t PSP_ENVIRONMENT = 0x2C;
constexpr std::size_t TAIL_SIZE = 128;
// DOS keeps an environment below 32 KiB.
constexpr std::size_t ENVIRONMENT_LIMIT = 0x8000;
// What the unused part of the stack holds, so that its depth can be seen.
constexpr unsigned char STACK_PAINT = 0xA5;

char tail[TAIL_SIZE];
Environment environment;
bool first_quoted = false;

std::uint16_t* psp_word(std::uintptr_t offset) {
  return reinterpret_cast<std::uint16_t*>(offset);
}

// A byte of another segment.
unsigned char far_byte(std::uint16_t segment, std::uint16_t offset) {
  unsigned char byte;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%%bx), %0"
               : "=q"(byte)
               : "r"(segment), "b"(offset));
  return byte;
}

void write_stderr(const char* text) {
  std::uint16_t ax = 0x4000;  // write to a handle
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(std::uint16_t{2}), "c"(strnlen(text, 0xFFFF)), "d"(text)
               : "memory", "cc");
}

// Copies n bytes from segment:offset to dest with the string instructions.
void copy_far(char* dest, std::uint16_t segment, std::uint32_t offset,
              std::size_t n) {
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(dest), "+S"(offset), "+c"(n)
               : "r"(segment)
               : "memory");
}

void copy_environment() {
  std::uint16_t segment = *psp_word(PSP_ENVIRONMENT);
  if (segment == 0) return;
  // The block's memory control block (the paragraph below it), when it has
  // one, bounds the walk; the walk reads DOS's block in place, and only the
  // block itself is copied.
  std::size_t limit = ENVIRONMENT_LIMIT;
  std::uint16_t mcb = static_cast<std::uint16_t>(segment - 1);
  unsigned char kind = far_byte(mcb, 0);
  if (kind == 'M' || kind == 'Z') {
    std::size_t paragraphs = far_byte(mcb, 3) | far_byte(mcb, 4) << 8;
    if (paragraphs * 16 < limit) limit = paragraphs * 16;
  }
  EnvironmentLayout layout = environment_layout(
      [segment](std::size_t i) {
        return far_byte(segment, static_cast<std::uint16_t>(i));
      },
      limit);
  char* copy = static_cast<char*>(heap_allocate(layout.size + 1));
  if (copy == nullptr) {
    write_stderr("Not enough memory for the environment.\r\n");
    exit(3);
  }
  copy_far(copy, segment, 0, layout.size);
  copy[layout.size] = 0;
  environment = {copy, layout.size,
                 layout.program != 0 ? copy + layout.program : nullptr};
  // DOS's copy is not needed any more: give it back (int 21h function 49h
  // frees the block at ES).
  std::uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(segment)
               : "memory", "cc");
  *psp_word(PSP_ENVIRONMENT) = 0;
}

#ifdef KELPIE_DOS_STACK_PAINT
// Fills the stack below the caller's frame with STACK_PAINT.
void paint_stack() {
  char here;
  std::memset(__heap_end, STACK_PAINT,
              static_cast<std::size_t>(&here - 64 - __heap_end));
}
#endif

}  // namespace

const char* env_block() {
  return environment.block;
}
std::size_t env_block_size() {
  return environment.size;
}
const char* command_tail() {
  return tail;
}
bool first_argument_quoted() {
  return first_quoted;
}

std::size_t stack_untouched() {
  const char* p = __heap_end;
  while (*reinterpret_cast<const volatile unsigned char*>(p) == STACK_PAINT)
    ++p;
  return static_cast<std::size_t>(p - __heap_end);
}

std::uint16_t psp_segment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void exit(int code) {
  asm volatile("int $0x21" ::"a"(static_cast<std::uint16_t>(
      0x4C00 | (static_cast<unsigned>(code) & 0xFF))));
  __builtin_unreachable();
}

}  // namespace kelpie::rt

void kelpie_dos_prepare() {
  using namespace kelpie::rt;
#ifdef KELPIE_DOS_STACK_PAINT
  paint_stack();
#endif
  heap_init(__heap_start, __heap_end);
  std::memcpy(tail, reinterpret_cast<const char*>(PSP_TAIL), TAIL_SIZE);
  copy_environment();
  for (void (**f)() = __init_array_start; f != __init_array_end; ++f) (*f)();
  Arguments arguments = dos_arguments_in_place(tail, &environment);
  if (arguments.cut) {
    write_stderr(CUT_LINE_MESSAGE);
    exit(5);
  }
  kelpie_dos_argc = arguments.argc;
  kelpie_dos_argv = arguments.argv;
  first_quoted = arguments.first_quoted;
}
