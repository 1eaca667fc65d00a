// Integer texts for the DOS build's printf: the digits of a number in base
// 10 or 16, written without the C library.

#ifndef KELPIE_RUNTIME_INT_TEXT_H_
#define KELPIE_RUNTIME_INT_TEXT_H_

#include <cstdint>

namespace kelpie::rt {

// The longest text: 20 digits of the largest 64-bit number.
inline constexpr int MAX_INT_TEXT = 20;

// Writes the digits of v in the base (10 or 16; letters in the case of
// `upper`) at out, without a zero byte, and returns the number of digits.
int format_unsigned(char* out, std::uint64_t v, unsigned base = 10,
                    bool upper = false);

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_INT_TEXT_H_
