/*
 * Does exact arithmetic on 32-bit words, lowest word first, carrying through 64-bit intermediates.
 * Between operations the highest word in use is nonzero and zero uses no words; trim restores
 * this, and the bit length and the comparison rely on it.
 */
#include "fields/big_number.h"

namespace kelpie {

BigNumber::BigNumber(std::uint64_t value) {
  words_[0] = static_cast<std::uint32_t>(value);
  words_[1] = static_cast<std::uint32_t>(value >> 32);
  used_ = 2;
  trim();
}

void BigNumber::trim() {
  while (used_ > 0 && words_[used_ - 1] == 0) --used_;
}

int BigNumber::bit_length() const {
  if (used_ == 0) return 0;
  // Words below the top one count in full: 2^32 has 32 + 1 = 33 bits.
  int bits = 32 * (used_ - 1);
  for (std::uint32_t top = words_[used_ - 1]; top != 0; top >>= 1) ++bits;
  return bits;
}

void BigNumber::multiply(std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < used_; ++i) {
    // Cannot overflow: the largest product plus the largest carry is still below 2^64.
    std::uint64_t product = std::uint64_t{words_[i]} * factor + carry;
    words_[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  // A carry beyond the last of the WORDS words is dropped.
  if (carry != 0 && used_ < WORDS)
    words_[used_++] = static_cast<std::uint32_t>(carry);
}

void BigNumber::shift_left(int bits) {
  if (used_ == 0 || bits <= 0) return;
  int whole = bits / 32, part = bits % 32;
  // One extra word takes the bits pushed out of the old top word; trim removes it if it stays
  // zero.
  int top = used_ + whole + 1;
  if (top > WORDS) top = WORDS;
  // Runs from the top down, because each word is built from words at or below its own place, which
  // must still be unshifted.
  for (int i = top - 1; i >= 0; --i) {
    int from = i - whole;
    std::uint64_t hi = from >= 0 && from < used_ ? words_[from] : 0;
    std::uint64_t lo = from - 1 >= 0 && from - 1 < used_ ? words_[from - 1] : 0;
    words_[i] = static_cast<std::uint32_t>(
        part == 0 ? hi : (hi << part) | (lo >> (32 - part)));
  }
  used_ = top;
  trim();
}

void BigNumber::subtract(const BigNumber& other) {
  std::int64_t borrow = 0;
  for (int i = 0; i < used_; ++i) {
    // For 2^32 - 1, word 0 gives -1, is stored as 0xFFFFFFFF and borrows 1, which brings word 1 to
    // 0.
    std::int64_t diff = std::int64_t{words_[i]} - borrow -
                        (i < other.used_ ? std::int64_t{other.words_[i]} : 0);
    borrow = diff < 0 ? 1 : 0;
    words_[i] = static_cast<std::uint32_t>(diff + (borrow << 32));
  }
  trim();
}

std::uint32_t BigNumber::divide(std::uint32_t divisor) {
  std::uint64_t rest = 0;
  for (int i = used_ - 1; i >= 0; --i) {
    // Long division from the top word. The rest is below the divisor, so each quotient fits one
    // word; the divisor must not be 0.
    std::uint64_t part = (rest << 32) | words_[i];
    words_[i] = static_cast<std::uint32_t>(part / divisor);
    rest = part % divisor;
  }
  trim();
  return static_cast<std::uint32_t>(rest);
}

int compare(const BigNumber& a, const BigNumber& b) {
  // With no leading zero words, the longer number is the larger.
  if (a.used_ != b.used_) return a.used_ < b.used_ ? -1 : 1;
  for (int i = a.used_ - 1; i >= 0; --i)
    if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
  return 0;
}

}  // namespace kelpie
