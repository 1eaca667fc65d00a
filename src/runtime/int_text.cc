// Integer digits by repeated division of 32-bit halves, so that a 64-bit
// number needs no 64-bit division.

#include "runtime/int_text.h"

namespace kelpie::rt {

int format_unsigned(char* out, std::uint64_t v, unsigned base, bool upper) {
  const char* letters = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[MAX_INT_TEXT];
  int n = 0;
  // v = high * 2^32 + low, divided by the base half by half.
  std::uint32_t high = static_cast<std::uint32_t>(v >> 32);
  std::uint32_t low = static_cast<std::uint32_t>(v);
  do {
    std::uint32_t rem = high % base;
    high /= base;
    // (rem * 2^32 + low) / base, by 16 bits at a time.
    std::uint32_t mid = rem << 16 | low >> 16;
    std::uint32_t q_high = mid / base;
    std::uint32_t lo = (mid % base) << 16 | (low & 0xFFFF);
    low = q_high << 16 | lo / base;
    reversed[n++] = letters[lo % base];
  } while (high != 0 || low != 0);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace kelpie::rt
