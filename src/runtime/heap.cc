// The DOS heap: one region from the end of the zeroed data to the bottom of
// the stack (both set by the linker script). Each block starts with a word
// holding its size in bytes, header included, a multiple of 4; the lowest
// bit marks a block in use. The region ends where the next block would
// start past __heap_end. Blocks are few (the run's strings and lists), so a
// walk from the start is cheap.

#include "runtime/heap.h"

#include <cstdint>

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace kelpie::rt {
namespace {

using Word = std::uint32_t;
constexpr Word IN_USE = 1;
constexpr std::size_t HEADER = sizeof(Word);

// The blocks ever made end at `top`; above it the heap is untouched.
char* top = nullptr;

Word& header(char* block) {
  return *reinterpret_cast<Word*>(block);
}

}  // namespace

void* heap_allocate(std::size_t n) {
  if (top == nullptr) top = __heap_start;
  std::size_t available = static_cast<std::size_t>(__heap_end - __heap_start);
  if (n > available) return nullptr;
  Word need = static_cast<Word>((n + HEADER + 3) & ~std::size_t{3});
  for (char* block = __heap_start; block < top;) {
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
        if (size - need >= 2 * HEADER) {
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
  return static_cast<std::size_t>(__heap_end - (top ? top : __heap_start));
}

}  // namespace kelpie::rt
