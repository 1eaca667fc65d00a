#include "fields/float_sum.h"

namespace kelpie {
namespace {

constexpr std::uint32_t SIGN = 0x80000000;
constexpr std::uint32_t EXPONENT = 0x7F800000;  // also +INF's bits
constexpr std::uint32_t FRACTION = 0x007FFFFF;
constexpr std::uint32_t HIDDEN = 0x00800000;
constexpr std::uint32_t QUIET = 0x00400000;

// Bits kept below a significand while it is added: a guard bit, a round bit
// and the sticky bits that decide the rounding, with room to spare for the
// one place that a difference can cancel after a sticky bit was made.
constexpr int EXTRA = 7;
constexpr std::uint32_t LEADING = HIDDEN << EXTRA;  // a normal sum's top bit
constexpr std::uint32_t HALF = std::uint32_t{1} << (EXTRA - 1);
constexpr std::uint32_t BELOW = (std::uint32_t{1} << EXTRA) - 1;

bool is_nan(std::uint32_t bits) {
  return (bits & ~SIGN) > EXPONENT;
}

// The sum of two values that are numbers, infinities included.
std::uint32_t sum_of_numbers(std::uint32_t a, std::uint32_t b) {
  std::uint32_t size_a = a & ~SIGN, size_b = b & ~SIGN;
  if (size_a == EXPONENT || size_b == EXPONENT) {
    if (size_a == size_b && a != b) return DEFAULT_NAN_BITS;
    return size_a == EXPONENT ? a : b;
  }
  // a is the larger in magnitude, and gives the sum its sign.
  if (size_a < size_b) {
    std::uint32_t t = a;
    a = b;
    b = t;
    t = size_a;
    size_a = size_b;
    size_b = t;
  }
  if (size_b == 0) return size_a == 0 ? a & b : a;  // -0 only from two -0

  // Each value is significand * 2^(exponent - 150); a subnormal's exponent
  // is 1 like the least normal one's, without the hidden bit.
  int exp_a = static_cast<int>(size_a >> 23);
  int exp_b = static_cast<int>(size_b >> 23);
  std::uint32_t sig_a = size_a & FRACTION, sig_b = size_b & FRACTION;
  if (exp_a != 0)
    sig_a |= HIDDEN;
  else
    exp_a = 1;
  if (exp_b != 0)
    sig_b |= HIDDEN;
  else
    exp_b = 1;
  sig_a <<= EXTRA;
  sig_b <<= EXTRA;
  // b aligned to a's exponent; whatever is shifted out leaves a sticky bit.
  int shift = exp_a - exp_b;
  if (shift >= 32) {
    sig_b = 1;
  } else if (shift > 0) {
    bool lost = (sig_b & ((std::uint32_t{1} << shift) - 1)) != 0;
    sig_b = sig_b >> shift | (lost ? 1 : 0);
  }

  std::uint32_t sig;
  int exp = exp_a;
  if (((a ^ b) & SIGN) == 0) {
    sig = sig_a + sig_b;  // below 2^32
    if (sig >= LEADING << 1) {
      sig = sig >> 1 | (sig & 1);
      ++exp;
    }
  } else {
    sig = sig_a - sig_b;
    if (sig == 0) return 0;  // x + -x is +0
    // Normalized, down to the subnormals' exponent at the least.
    int room = __builtin_clz(sig) - __builtin_clz(LEADING);
    if (room > exp - 1) room = exp - 1;
    sig <<= room;
    exp -= room;
  }
  if (exp >= 255) return (a & SIGN) | EXPONENT;

  // Rounded to nearest, ties to even. A significand without its hidden bit
  // is subnormal and gets exponent field 0; the hidden bit adds 1 to the
  // field, and so does a rounding that carries into it, up to an infinity.
  std::uint32_t kept = sig >> EXTRA, rest = sig & BELOW;
  if (rest > HALF || (rest == HALF && (kept & 1) != 0)) ++kept;
  return (a & SIGN) | ((static_cast<std::uint32_t>(exp - 1) << 23) + kept);
}

}  // namespace

std::uint32_t float_sum(std::uint32_t stored, std::uint32_t operand) {
  if (is_nan(stored)) return stored | QUIET;
  if (is_nan(operand)) return operand | QUIET;
  return sum_of_numbers(stored, operand);
}

std::uint32_t float_difference(std::uint32_t stored, std::uint32_t operand) {
  // A not-a-number operand is not negated: the sum's rule then holds as it
  // stands.
  return float_sum(stored, is_nan(operand) ? operand : operand ^ SIGN);
}

}  // namespace kelpie
