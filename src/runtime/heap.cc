// The DOS heap: one region from the end of the zeroed data to the bottom of
// the stack (both set by the linker script). Each block starts with a word
// holding its size in bytes, header included, a multiple of 8 (so that every
// block's bytes start on a multiple of 8, as the compiler is told to
// assume); the lowest bit marks a block in use. The region ends where the next
// block would start past __heap_end. Blocks are few (the run's strings and
// lists), so a walk from the start is cheap.

#include "runtime/heap.h"

#include <cstdint>

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace kelpie::rt {
namespace {

using Word = std::uint32_t;
constexpr Word IN_USE = 1;
constexpr std::size_t HEADER = sizeof(Word);
constexpr std::size_t ALIGNMENT = 8;

// The blocks ever made end at `top`; above it the heap is untouched.
char* top = nullptr;

Word& header(char* block) {
  return *reinterpret_cast<Word*>(block);
}

// The first block's header, placed so that its bytes are aligned.
char* first_block() {
  auto start = reinterpret_cast<std::uintptr_t>(__heap_start) + HEADER;
  start = (start + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
  return reinterpret_cast<char*>(start - HEADER);
}

}  // namespace

void* heap_allocate(std::size_t n) {
  char* first = first_block();
  if (top == nullptr) top = first;
  std::size_t available = static_cast<std::size_t>(__heap_end - first);
  if (n > available) return nullptr;
  Word need =
      static_cast<Word>((n + HEADER + ALIGNMENT - 1) & ~(ALIGNMENT - 1));
  for (char* block = first; block < top;) {
    Word size = header(block);
    if ((size & IN_USE) == 0) {
      // Join the free blocks that follow.
      char* next = block + size;
      while (next < top && (header(next) & IN_USE) == 0) {
        size += header(next);
        next = block + size;
      }
      if (next == top) {  // a free tail goes back to the untouched part
        top = block;
        break;
      }
      header(block) = size;
      if (size >= need) {
        if (size > need) {
          header(block + need) = size - need;
          size = need;
        }
        header(block) = size | IN_USE;
        return block + HEADER;
      }
    }
    block += size & ~IN_USE;
  }
  if (static_cast<std::size_t>(__heap_end - top) < need) return nullptr;
  char* block = top;
  top += need;
  header(block) = need | IN_USE;
  return block + HEADER;
}

void heap_free(void* p) {
  if (p == nullptr) return;
  header(static_cast<char*>(p) - HEADER) &= ~IN_USE;
}

std::size_t heap_untouched() {
  return static_cast<std::size_t>(__heap_end - (top ? top : first_block()));
}

}  // namespace kelpie::rt
