// The C library functions of the DOS build: what the compiler and the
// standard library's headers call (memcpy and its kin, the string
// functions). snprintf is in printf.cc. No function of floating-point
// values is here: the program handles floats as their bits, and needs no
// floating-point unit, so that a use of one fails the link.
//
// The copies, fills and searches use the string instructions, which also
// keeps the compiler from turning their loops back into calls of
// themselves: copies and fills move four bytes a step and the rest one at a
// time, searches scan with a repeated SCASB. The segment registers are all
// equal and the direction flag clear, as the start-up code leaves them.

#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dest, const void* src, std::size_t n) {
  void* d = dest;
  std::size_t words = n / 4;
  asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
               : "+D"(d), "+S"(src), "+c"(words)
               : [rest] "r"(n % 4)
               : "memory");
  return dest;
}

void* memmove(void* dest, const void* src, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dest);
  auto* s = static_cast<const unsigned char*>(src);
  if (d <= s || d >= s + n) return memcpy(dest, src, n);
  // Overlapping with the destination above: copy from the end down.
  d += n - 1;
  s += n - 1;
  asm volatile("std\n\trep movsb\n\tcld"
               : "+D"(d), "+S"(s), "+c"(n)
               :
               : "memory");
  return dest;
}

void* memset(void* dest, int c, std::size_t n) {
  void* d = dest;
  std::uint32_t fill = static_cast<unsigned char>(c) * 0x01010101u;
  std::size_t words = n / 4;
  asm volatile("rep stosl\n\tmovl %[rest], %%ecx\n\trep stosb"
               : "+D"(d), "+c"(words)
               : "a"(fill), [rest] "r"(n % 4)
               : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}

// A test of equality only: what the compiler makes of memcmp(...) == 0
// when it sees the whole program at once (the link-time optimisation).
int bcmp(const void* a, const void* b, std::size_t n) {
  return memcmp(a, b, n);
}

void* memchr(const void* s, int c, std::size_t n) {
  if (n == 0) return nullptr;
  // CX counts the scan: no search goes beyond the 64 KiB segment.
  if (n > 0xFFFF) n = 0xFFFF;
  auto* p = static_cast<const unsigned char*>(s);
  bool found;
  // The scan stops after the first byte equal to AL, with ZF set, or after
  // n bytes.
  asm("repne scasb"
      : "+D"(p), "+c"(n), "=@ccz"(found)
      : "a"(static_cast<unsigned char>(c))
      : "memory");
  return found ? const_cast<unsigned char*>(p - 1) : nullptr;
}

// The one length of a text: its bytes before the zero, looked for in the
// first n. A search never goes beyond the 64 KiB segment.
std::size_t strnlen(const char* s, std::size_t n) {
  const void* zero = memchr(s, 0, n);
  return zero == nullptr
             ? n
             : static_cast<std::size_t>(static_cast<const char*>(zero) - s);
}

std::size_t strlen(const char* s) {
  // A string ends inside the program's segment, well before 65535 bytes.
  return strnlen(s, 0xFFFF);
}

int strncmp(const char* a, const char* b, std::size_t n) {
  for (; n != 0; --n, ++a, ++b) {
    auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return 0;
}

int strcmp(const char* a, const char* b) {
  return strncmp(a, b, static_cast<std::size_t>(-1));
}

char* strncpy(char* dest, const char* src, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && src[i] != 0; ++i) dest[i] = src[i];
  memset(dest + i, 0, n - i);
  return dest;
}

char* strchr(const char* s, int c) {
  for (;; ++s) {
    if (*s == static_cast<char>(c)) return const_cast<char*>(s);
    if (*s == 0) return nullptr;
  }
}

char* strrchr(const char* s, int c) {
  const char* found = nullptr;
  for (;; ++s) {
    if (*s == static_cast<char>(c)) found = s;
    if (*s == 0) return const_cast<char*>(found);
  }
}

}  // extern "C"
