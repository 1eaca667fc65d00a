// The heap of the DOS build: the memory between the program's static data
// and its stack, handed out in blocks with a first fit and given back by
// free; free neighbours are joined when the next allocation walks past.

#ifndef KELPIE_RUNTIME_HEAP_H_
#define KELPIE_RUNTIME_HEAP_H_

#include <cstddef>

namespace kelpie::rt {

// Makes [start, end) the heap, empty; the start-up code gives it the memory
// between the static data and the stack.
void heap_init(char* start, char* end);
// A block of at least n bytes, aligned to 8, or nullptr when none is free.
void* heap_allocate(std::size_t n);
// Gives back a block from heap_allocate (nullptr is ignored).
void heap_free(void* block);
// Bytes of the heap never handed out yet, for the memory figures.
std::size_t heap_untouched();

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_HEAP_H_
