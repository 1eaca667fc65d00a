// A small unsigned integer of fixed size, for the exact conversions between
// decimal texts and single-precision numbers.

#ifndef KELPIE_FIELDS_BIG_NUMBER_H_
#define KELPIE_FIELDS_BIG_NUMBER_H_

#include <cstdint>

namespace kelpie {

class BigNumber {
 public:
  // 768 bits: the conversions need at most about 260.
  static constexpr int WORDS = 24;

  explicit BigNumber(std::uint64_t value = 0);

  bool is_zero() const { return used_ == 0; }
  int bit_length() const;

  void multiply(std::uint32_t factor);
  void shift_left(int bits);
  // Subtracts a number that is not larger than this one.
  void subtract(const BigNumber& other);
  // Divides by a small divisor and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor);

  friend int compare(const BigNumber& a, const BigNumber& b);

 private:
  void trim();

  std::uint32_t words_[WORDS] = {};
  int used_ = 0;  // words in use, least significant first
};

int compare(const BigNumber& a, const BigNumber& b);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_BIG_NUMBER_H_
