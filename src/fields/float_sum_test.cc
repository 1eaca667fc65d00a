#include "fields/float_sum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace kelpie {
namespace {

constexpr std::uint32_t MAX = 0x7F7FFFFF;  // the largest finite value
constexpr std::uint32_t INF = 0x7F800000;
constexpr std::uint32_t NEG = 0x80000000;
constexpr std::uint32_t ONE = 0x3F800000;

bool is_nan(std::uint32_t bits) {
  return (bits & ~NEG) > INF;
}

struct Case {
  std::uint32_t stored;
  char op;  // '+' or '-'
  std::uint32_t operand;
  std::uint32_t result;
};

TEST(FloatSum, EdgeCases) {
  const Case cases[] = {
      // Zeros: -0 only from two -0 addends.
      {0, '+', 0, 0},
      {NEG, '+', NEG, NEG},
      {NEG, '+', 0, 0},
      {0, '+', NEG, 0},
      {NEG, '-', 0, NEG},
      {0, '-', 0, 0},
      {NEG, '-', NEG, 0},
      {ONE, '-', ONE, 0},        // x - x is +0
      {ONE | NEG, '+', ONE, 0},  // -x + x too
      {NEG, '+', 0x00000001, 0x00000001},
      {0x40400000, '+', 0xC0A00000, 0xC0000000},  // 3 + -5 = -2
      // Subnormals, and across into the normal values.
      {0x00000001, '+', 0x00000001, 0x00000002},
      {0x007FFFFF, '+', 0x00000001, 0x00800000},
      {0x00800000, '-', 0x00000001, 0x007FFFFF},
      {0x00800001, '-', 0x00800000, 0x00000001},
      {0x01000000, '-', 0x00FFFFFF, 0x00000001},
      {0x007FFFFF, '+', 0x007FFFFF, 0x00FFFFFE},
      {0x80400000, '+', 0x00000001, 0x803FFFFF},
      // The largest finite values: a tie rounds its odd significand up.
      {MAX, '+', MAX, INF},
      {MAX | NEG, '-', MAX, INF | NEG},
      {MAX, '+', 0x73000000, INF},  // half its unit in the last place
      {MAX, '+', 0x72FFFFFF, MAX},  // just less
      {MAX, '-', 0x73000000, 0x7F7FFFFE},
      {MAX, '-', MAX, 0},
      // Ties to even, and the bits beyond the half that break a tie.
      {ONE, '+', 0x33800000, ONE},  // 1 + 2^-24
      {0x3F800001, '+', 0x33800000, 0x3F800002},
      {ONE, '+', 0x33800001, 0x3F800001},
      {ONE, '-', 0x33000000, ONE},  // 1 - 2^-25: halfway below 1
      {ONE, '-', 0x33000001, 0x3F7FFFFF},
      {ONE, '-', 0x00000001, ONE},
      {0x4B800000, '+', ONE, 0x4B800000},  // 2^24 + 1
      {0x4B800001, '+', ONE, 0x4B800002},
      {0x4B7FFFFF, '+', ONE, 0x4B800000},  // a carry into the exponent
      {0x7149F2CA, '+', ONE, 0x7149F2CA},  // 1e30 + 1
      // Infinities: opposite ones give the default not-a-number.
      {INF, '+', ONE, INF},
      {ONE, '-', INF, INF | NEG},
      {INF, '+', INF, INF},
      {INF, '-', INF | NEG, INF},
      {INF, '+', INF | NEG, DEFAULT_NAN_BITS},
      {INF | NEG, '+', INF, DEFAULT_NAN_BITS},
      {INF, '-', INF, DEFAULT_NAN_BITS},
      {INF | NEG, '-', INF | NEG, DEFAULT_NAN_BITS},
      // Not-a-numbers: the stored one, else the operand, made quiet, its
      // sign and payload kept.
      {0x7FC12345, '+', ONE, 0x7FC12345},
      {0x7F812345, '+', ONE, 0x7FC12345},
      {0xFF800001, '-', ONE, 0xFFC00001},
      {ONE, '+', 0xFFC00000, 0xFFC00000},
      {ONE, '-', 0x7F800001, 0x7FC00001},
      {ONE, '-', 0xFFA00000, 0xFFE00000},
      {0x7F800002, '+', 0xFFC00003, 0x7FC00002},
      {0xFFA00000, '-', 0x7FC00001, 0xFFE00000},
      {INF, '-', 0x7FFFFFFF, 0x7FFFFFFF},
      {0xFFFFFFFF, '+', INF | NEG, 0xFFFFFFFF},
      {NEG, '+', 0x7F800001, 0x7FC00001},
  };
  for (const Case& c : cases) {
    std::uint32_t got = c.op == '+' ? float_sum(c.stored, c.operand)
                                    : float_difference(c.stored, c.operand);
    EXPECT_EQ(got, c.result) << std::hex << c.stored << ' ' << c.op << ' '
                             << c.operand << " gave " << got;
  }
}

// Every pair of exponents, the subnormals' and the infinities' included,
// with a few significands and every sign, against this machine's own
// single-precision arithmetic. A not-a-number is checked against the rule:
// with two of them, which one the hardware gives depends on the order in
// which the compiler put the operands.
TEST(FloatSum, EveryPairOfExponentsAsTheHardwareAdds) {
  const std::uint32_t significands[] = {0,        1,        0x000100, 0x2AAAAA,
                                        0x400000, 0x555555, 0x7FFFFF};
  int mismatches = 0;
  for (std::uint32_t ea = 0; ea < 256; ++ea)
    for (std::uint32_t eb = 0; eb < 256; ++eb)
      for (std::uint32_t ma : significands)
        for (std::uint32_t mb : significands)
          for (std::uint32_t signs = 0; signs < 4; ++signs) {
            std::uint32_t a = (signs & 1) << 31 | ea << 23 | ma;
            std::uint32_t b = (signs & 2) << 30 | eb << 23 | mb;
            volatile float fa = std::bit_cast<float>(a);
            volatile float fb = std::bit_cast<float>(b);
            float sum = fa + fb, difference = fa - fb;
            std::uint32_t want_sum = std::bit_cast<std::uint32_t>(sum);
            std::uint32_t want_difference =
                std::bit_cast<std::uint32_t>(difference);
            if (is_nan(a) || is_nan(b)) {
              want_sum = want_difference = (is_nan(a) ? a : b) | 0x00400000;
            } else {
              if (is_nan(want_sum)) want_sum = DEFAULT_NAN_BITS;
              if (is_nan(want_difference)) want_difference = DEFAULT_NAN_BITS;
            }
            std::uint32_t got_sum = float_sum(a, b);
            std::uint32_t got_difference = float_difference(a, b);
            if ((got_sum != want_sum || got_difference != want_difference) &&
                ++mismatches <= 10)
              ADD_FAILURE()
                  << std::hex << a << " and " << b << ": sum " << got_sum
                  << " (want " << want_sum << "), difference " << got_difference
                  << " (want " << want_difference << ")";
          }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kelpie
