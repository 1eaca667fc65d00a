// The sum and the difference of two single-precision values, worked out in
// integer arithmetic on their bits, so that every build (the DOS one on a
// CPU without a floating-point unit included) stores the same bytes.

#ifndef KELPIE_FIELDS_FLOAT_SUM_H_
#define KELPIE_FIELDS_FLOAT_SUM_H_

#include <cstdint>

namespace kelpie {

// What an undefined sum gives: a sum of opposite infinities, a difference
// of equal ones.
inline constexpr std::uint32_t DEFAULT_NAN_BITS = 0xFFC00000;

// stored + operand, each given and returned as its bits. The exact sum is
// rounded once to nearest, ties to even, overflowing to an infinity; an
// exact zero sum is +0, unless both addends are -0. When either is not a
// number, the result is the stored value if it is one, else the operand,
// with its quiet bit set, its sign and payload kept.
std::uint32_t float_sum(std::uint32_t stored, std::uint32_t operand);

// stored - operand by the same rules: the sum with the operand's sign
// turned, but a not-a-number operand keeps its own sign.
std::uint32_t float_difference(std::uint32_t stored, std::uint32_t operand);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_FLOAT_SUM_H_
