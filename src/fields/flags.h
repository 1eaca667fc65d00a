// The 26 flags "A" to "Z", in their two stored forms: 26 letters or spaces
// (field 22), and a signed 32-bit mask whose bit i is flag i (field 23).
//
// Whether flag i is set in a mask is decided arithmetically: the mask divided
// by 2 to the power i, truncated towards zero, leaves an odd number. For a
// negative mask that tests the bits of its absolute value.

#ifndef KELPIE_FIELDS_FLAGS_H_
#define KELPIE_FIELDS_FLAGS_H_

#include <cstdint>

#include "fields/command.h"

namespace kelpie {

inline constexpr int FLAG_COUNT = 26;

// 2 to the power n (n of 0 or less gives 1), modulo 2 to the power 32.
std::int32_t pow2(std::int16_t n);

bool flag_is_set(std::int32_t mask, int i);

// The mask of the letters in the text, in either case; other characters and
// repeated letters are skipped. The whole text is read.
std::int32_t letters_to_mask(const char* text);

// Writes exactly 26 bytes: "A" + i where flag i is set, else a space.
void mask_to_letters(std::int32_t mask, char* out);

// Adds (OP_ADD) or subtracts (OP_SUB) the flags of the operand to or from
// the current mask, flag by flag; bits above 25 pass through, and the
// arithmetic wraps modulo 2 to the power 32.
std::int32_t merge_flags(std::int32_t current, std::int32_t operand,
                         Operation op);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_FLAGS_H_
