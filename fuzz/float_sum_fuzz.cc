// The integer float sum and difference for arbitrary pairs of bit patterns,
// against this machine's own single-precision arithmetic. A pair with a
// not-a-number is checked against the rule instead: the stored value if it
// is one, else the operand, made quiet.

#include <bit>
#include <cstring>

#include "fields/float_sum.h"
#include "fuzz_check.h"

namespace {

constexpr std::uint32_t QUIET = 0x00400000;

bool is_nan(std::uint32_t bits) {
  return (bits & 0x7FFFFFFF) > 0x7F800000;
}

// What the hardware gives, with its not-a-number taken as the default one
// (both operands are numbers here).
std::uint32_t hardware(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  return is_nan(bits) ? kelpie::DEFAULT_NAN_BITS : bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 8) return 0;
  std::uint32_t a, b;
  std::memcpy(&a, data, 4);
  std::memcpy(&b, data + 4, 4);
  std::uint32_t sum = kelpie::float_sum(a, b);
  std::uint32_t difference = kelpie::float_difference(a, b);
  if (is_nan(a) || is_nan(b)) {
    std::uint32_t want = (is_nan(a) ? a : b) | QUIET;
    FUZZ_CHECK(sum == want, "%08x + %08x gave %08x", a, b, sum);
    FUZZ_CHECK(difference == want, "%08x - %08x gave %08x", a, b, difference);
    return 0;
  }
  volatile float fa = std::bit_cast<float>(a), fb = std::bit_cast<float>(b);
  std::uint32_t want_sum = hardware(fa + fb);
  std::uint32_t want_difference = hardware(fa - fb);
  FUZZ_CHECK(sum == want_sum, "%08x + %08x gave %08x, not %08x", a, b, sum,
             want_sum);
  FUZZ_CHECK(difference == want_difference, "%08x - %08x gave %08x, not %08x",
             a, b, difference, want_difference);
  return 0;
}
