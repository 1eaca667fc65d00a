// The C library functions of the DOS build: what the compiler and the
// standard library's headers call (memcpy and its kin, the string
// functions, fabs). snprintf is in printf.cc.
//
// The copies and fills use the string instructions, which also keeps the
// compiler from turning their loops back into calls of themselves. The
// segment registers are all equal and the direction flag clear, as the
// start-up code leaves them.

#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dest, const void* src, std::size_t n) {
  void* d = dest;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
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
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}

void* memchr(const void* s, int c, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(s);
  for (; n != 0; --n, ++p)
    if (*p == static_cast<unsigned char>(c))
      return const_cast<unsigned char*>(p);
  return nullptr;
}

std::size_t strlen(const char* s) {
  const char* p = s;
  while (*p != 0) ++p;
  return static_cast<std::size_t>(p - s);
}

std::size_t strnlen(const char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n && s[i] != 0) ++i;
  return i;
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

double fabs(double x) {
  return __builtin_fabs(x);
}
float fabsf(float x) {
  return __builtin_fabsf(x);
}

}  // extern "C"
