// The flag conversions on arbitrary texts and masks: letters become the bits
// of their flags, a mask shows the flags of its absolute value, and merging
// adds or removes exactly the operand's flags.

#include <cstring>
#include <string>

#include "fields/flags.h"
#include "fuzz_check.h"

namespace {

constexpr std::uint32_t FLAG_BITS = (1u << kelpie::FLAG_COUNT) - 1;

// Bit i set when flag i is set: the bits of the mask's absolute value.
std::uint32_t flags_of(std::int32_t mask) {
  std::int64_t magnitude = mask < 0 ? -static_cast<std::int64_t>(mask) : mask;
  return static_cast<std::uint32_t>(magnitude) & FLAG_BITS;
}

std::int32_t get32(const std::uint8_t* p) {
  std::uint32_t u;
  std::memcpy(&u, p, sizeof u);
  return static_cast<std::int32_t>(u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // The letters of the whole text, whatever else it holds.
  std::string text = kelpie::fuzz::as_argument(data, size);
  std::uint32_t expected = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') expected |= 1u << (c - 'a');
    if (c >= 'A' && c <= 'Z') expected |= 1u << (c - 'A');
  }
  std::int32_t mask = kelpie::letters_to_mask(text.c_str());
  FUZZ_CHECK(static_cast<std::uint32_t>(mask) == expected, "mask %d", mask);

  if (size < 9) return 0;
  std::int32_t current = get32(data);
  std::int32_t operand = get32(data + 4);

  char letters[kelpie::FLAG_COUNT + 1] = {};
  kelpie::mask_to_letters(current, letters);
  for (int i = 0; i < kelpie::FLAG_COUNT; ++i) {
    bool set = (flags_of(current) >> i & 1) != 0;
    FUZZ_CHECK(letters[i] == (set ? 'A' + i : ' '), "mask %d", current);
    FUZZ_CHECK(kelpie::flag_is_set(current, i) == set);
  }
  // Letters shown and read back give the same flags.
  FUZZ_CHECK(static_cast<std::uint32_t>(kelpie::letters_to_mask(letters)) ==
             flags_of(current));

  kelpie::Operation op = data[8] % 2 == 0 ? kelpie::OP_ADD : kelpie::OP_SUB;
  int code = op;  // for the messages
  std::int32_t merged = kelpie::merge_flags(current, operand, op);
  std::uint32_t want = op == kelpie::OP_ADD
                           ? flags_of(current) | flags_of(operand)
                           : flags_of(current) & ~flags_of(operand);
  if (current >= 0) {
    // Bits above the flags pass through; the flags are those wanted.
    FUZZ_CHECK((static_cast<std::uint32_t>(merged) & ~FLAG_BITS) ==
                   (static_cast<std::uint32_t>(current) & ~FLAG_BITS),
               "current %d operand %d op %d merged %d", current, operand, code,
               merged);
    FUZZ_CHECK(static_cast<std::uint32_t>(
                   merged & static_cast<std::int32_t>(FLAG_BITS)) == want,
               "current %d operand %d op %d merged %d", current, operand, code,
               merged);
  } else {
    // A negative mask changes by exactly the flags gained or lost.
    std::uint32_t gained = want & ~flags_of(current);
    std::uint32_t lost = flags_of(current) & ~want;
    FUZZ_CHECK(static_cast<std::uint32_t>(merged) ==
                   static_cast<std::uint32_t>(current) + gained - lost,
               "current %d operand %d op %d merged %d", current, operand, code,
               merged);
  }
  return 0;
}
