/*
 * Converts between flag letters and masks and merges masks, with every test of a flag going
 * through one division by a power of two.
 */
#include "fields/flags.h"

#include "dos_text.h"

namespace kelpie {

std::int32_t pow2(std::int16_t n) {
  if (n <= 0) return 1;
  // Shifting a 32-bit value by 32 or more is undefined.
  if (n >= 32) return 0;
  return static_cast<std::int32_t>(std::uint32_t{1} << n);
}

bool flag_is_set(std::int32_t mask, int i) {
  // The remainder of a negative mask is -1, hence the test against 0. The index must stay below
  // 32, or the divisor is 0.
  return (mask / pow2(static_cast<std::int16_t>(i))) % 2 != 0;
}

std::int32_t letters_to_mask(const char* text) {
  bool seen[FLAG_COUNT] = {};
  std::int32_t mask = 0;
  for (; *text != '\0'; ++text) {
    char c = to_lower_ascii(*text);
    // Without this, "AA" would add 1 twice and give flag B.
    if (c < 'a' || c > 'z' || seen[c - 'a']) continue;
    seen[c - 'a'] = true;
    mask += pow2(static_cast<std::int16_t>(c - 'a'));
  }
  return mask;
}

void mask_to_letters(std::int32_t mask, char* out) {
  for (int i = 0; i < FLAG_COUNT; ++i)
    out[i] = flag_is_set(mask, i) ? static_cast<char>('A' + i) : ' ';
}

std::int32_t merge_flags(std::int32_t current, std::int32_t operand,
                         Operation op) {
  auto result = static_cast<std::uint32_t>(current);
  for (int i = 0; i < FLAG_COUNT; ++i) {
    auto d = static_cast<std::uint32_t>(pow2(static_cast<std::int16_t>(i)));
    // Tests the original mask, not the running result, so a carry cannot affect later flags.
    bool in_current = flag_is_set(current, i);
    bool in_operand = flag_is_set(operand, i);
    if (in_current && op == OP_SUB && in_operand)
      result -= d;
    else if (!in_current && op == OP_ADD && in_operand)
      result += d;
  }
  return static_cast<std::int32_t>(result);
}

}  // namespace kelpie
