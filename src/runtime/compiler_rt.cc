// The helpers that the compiler calls for what the 386 has no instruction
// for: division and the shift left of 64-bit integers. Built for the 16-bit
// image itself, in place of the host's libgcc, whose code is for 32-bit
// protected mode.
//
// A divisor that fits 32 bits takes two of the 386's own divisions, the
// high half of the dividend first and then the remainder with the low half,
// which is every division the program makes of its number texts and file
// positions. A wider divisor takes a shift-and-subtract long division: one
// step per bit of the quotient.

#include <cstdint>

namespace {

std::uint64_t divide(std::uint64_t n, std::uint64_t d, std::uint64_t* rem) {
  if (d == 0) __builtin_trap();
  if ((d >> 32) == 0) {
    auto divisor = static_cast<std::uint32_t>(d);
    auto high = static_cast<std::uint32_t>(n >> 32);
    std::uint32_t q_high = high / divisor;
    std::uint32_t r = high % divisor;
    // EDX:EAX by the divisor; EDX (the remainder) is below it, so the
    // quotient fits EAX.
    std::uint32_t q_low;
    asm("divl %[divisor]"
        : "=a"(q_low), "=d"(r)
        : "a"(static_cast<std::uint32_t>(n)), "d"(r), [divisor] "rm"(divisor)
        : "cc");
    *rem = r;
    return std::uint64_t{q_high} << 32 | q_low;
  }
  std::uint64_t q = 0;
  if (d <= n) {
    int shift = __builtin_clzll(d) - __builtin_clzll(n);
    d <<= shift;
    for (; shift >= 0; --shift, d >>= 1) {
      q <<= 1;
      if (n >= d) {
        n -= d;
        q |= 1;
      }
    }
  }
  *rem = n;
  return q;
}

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v)
               : static_cast<std::uint64_t>(v);
}

}  // namespace

extern "C" {

// A 64-bit shift left, which the compiler calls where it keeps its code
// short: from the 32-bit halves, so that it calls nothing itself.
std::uint64_t __ashldi3(std::uint64_t v, int shift) {
  auto low = static_cast<std::uint32_t>(v);
  auto high = static_cast<std::uint32_t>(v >> 32);
  if (shift >= 32) {
    high = low << (shift - 32);
    low = 0;
  } else if (shift > 0) {
    high = high << shift | low >> (32 - shift);
    low <<= shift;
  }
  return std::uint64_t{high} << 32 | low;
}

std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r;
  return divide(n, d, &r);
}

std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r;
  divide(n, d, &r);
  return r;
}

std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  std::uint64_t r;
  std::uint64_t q = divide(magnitude(n), magnitude(d), &r);
  return static_cast<std::int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  std::uint64_t r;
  divide(magnitude(n), magnitude(d), &r);
  return static_cast<std::int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"
