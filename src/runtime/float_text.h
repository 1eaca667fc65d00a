// Exact conversions between binary floating point and decimal text, in
// integer arithmetic only, so that they give the same bytes on every
// machine: the DOS build's printf and from_chars are made of them, and the
// hosted builds test them against the C library.
//
// Both round the exact value once, to nearest with halfway cases to even,
// as the C library does under the default rounding mode.

#ifndef KELPIE_RUNTIME_FLOAT_TEXT_H_
#define KELPIE_RUNTIME_FLOAT_TEXT_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kelpie::rt {

// The most fraction digits that format_fixed writes.
inline constexpr int MAX_FIXED_PRECISION = 40;

// printf's "%.Nf" of the double whose bits are given, N = precision (0 to
// MAX_FIXED_PRECISION): an optional "-" (for every value with its sign bit
// set, -0 included), the integer digits, and a point and N digits when N is
// not 0; "inf", "-inf", "nan" or "-nan" for the values that are not finite.
// Writes at most size bytes, the last of them a zero byte (as snprintf), and
// returns the length of the whole text. Only bits are handled, so that the
// DOS build needs no floating-point unit.
std::size_t format_fixed_bits(char* out, std::size_t size, std::uint64_t bits,
                              int precision);
inline std::size_t format_fixed(char* out, std::size_t size, double value,
                                int precision) {
  return format_fixed_bits(out, size, std::bit_cast<std::uint64_t>(value),
                           precision);
}

enum class FloatRange { IN_RANGE, TOO_LARGE, TOO_SMALL };

// The single-precision number nearest to the decimal number digits *
// 10^exp10, where digits are `count` decimal digits ('0' to '9') and
// `more` says whether nonzero digits were cut off after them. A value that
// rounds to an infinity is TOO_LARGE, one that rounds to zero from nonzero
// digits TOO_SMALL; *value is set only when IN_RANGE.
FloatRange decimal_to_float(const char* digits, std::size_t count, bool more,
                            long exp10, float* value);
// The same, giving the single-precision number's bits.
FloatRange decimal_to_float_bits(const char* digits, std::size_t count,
                                 bool more, long exp10, std::uint32_t* bits);

// from_chars of a float in the general format, as the C++ library defines
// it: an optional "-", then "inf", "infinity", "nan" or "nan(chars)" in any
// case, or decimal digits with at most one point and an optional exponent.
struct ParsedFloat {
  const char* end;  // past the text read; `first` when there is none
  enum Status { OK, INVALID, OUT_OF_RANGE } status;
};
ParsedFloat parse_float(const char* first, const char* last, float* value);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_FLOAT_TEXT_H_
