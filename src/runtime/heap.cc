// The DOS heap: one region of memory, handed out from its start. Each block
// starts with a word holding its size in bytes, header included, a multiple
// of 8 (so that every block's bytes start on a multiple of 8, as the
// compiler is told to assume); the lowest bit marks a block in use. Blocks
// are few (the run's strings and lists), so a search walks the blocks, from
// the lowest one that may be free.

#include "runtime/heap.h"

#include <cstdint>

namespace kelpie::rt {
namespace {

using Word = std::uint32_t;
constexpr Word IN_USE = 1;
constexpr std::size_t HEADER = sizeof(Word);
constexpr std::size_t ALIGNMENT = 8;

// The blocks ever made run from `first` to `top`; from there to `end` the
// heap is untouched. Every block below `low` is in use, so that a search for
// a free block starts there.
char* first = nullptr;
char* top = nullptr;
char* end = nullptr;
char* low = nullptr;

Word& header(char* block) {
  return *reinterpret_cast<Word*>(block);
}

}  // namespace

void heap_init(char* start, char* limit) {
  // The first header is placed so that the bytes after it are aligned.
  auto at = reinterpret_cast<std::uintptr_t>(start) + HEADER;
  at = (at + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
  first = top = low = reinterpret_cast<char*>(at - HEADER);
  // Blocks are multiples of 8 bytes: so is the heap.
  std::size_t size =
      limit > first ? static_cast<std::size_t>(limit - first) : 0;
  end = first + (size & ~(ALIGNMENT - 1));
}

void* heap_allocate(std::size_t n) {
  if (n > static_cast<std::size_t>(end - first)) return nullptr;
  Word need =
      static_cast<Word>((n + HEADER + ALIGNMENT - 1) & ~(ALIGNMENT - 1));
  bool all_in_use = true;  // every block from `low` to `block`
  for (char* block = low; block < top;) {
    Word size = header(block);
    if ((size & IN_USE) != 0) {
      block += size & ~IN_USE;
      if (all_in_use) low = block;
      continue;
    }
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
      if (all_in_use) low = block + size;
      return block + HEADER;
    }
    all_in_use = false;
    block += size;
  }
  if (static_cast<std::size_t>(end - top) < need) return nullptr;
  char* block = top;
  top += need;
  if (all_in_use) low = top;
  header(block) = need | IN_USE;
  return block + HEADER;
}

void heap_free(void* p) {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - HEADER;
  header(block) &= ~IN_USE;
  if (block < low) low = block;
}

std::size_t heap_untouched() {
  return static_cast<std::size_t>(end - top);
}

}  // namespace kelpie::rt
