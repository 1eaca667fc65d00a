// Exact decimal conversions through a fixed-size big number of 16-bit limbs:
// every product and quotient of two limbs fits 32 bits, which the 386 does
// in one instruction, so nothing here needs the x87 or 64-bit division.

#include "runtime/float_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dos_text.h"
#include "runtime/bounded_text.h"

namespace kelpie::rt {
namespace {

// Enough for the largest double times 10^MAX_FIXED_PRECISION (1024 + 133
// bits), and for the widest ratio decimal_to_float divides.
constexpr int LIMBS = 80;

// The digits kept exactly by decimal_to_float. A halfway point between two
// floats has at most 113 significant digits, so a cut after these can only
// decide the side of a halfway point, which `more` does.
constexpr std::size_t KEPT_DIGITS = 120;

// A non-negative integer, limbs[0] the lowest. Every operation keeps the
// value below 2^(16*LIMBS); the callers' bounds see to that.
struct Big {
  std::uint16_t limbs[LIMBS];
  int used = 0;  // limbs above these are zero

  explicit Big(std::uint64_t v = 0) {
    std::memset(limbs, 0, sizeof limbs);
    for (; v != 0; v >>= 16) limbs[used++] = static_cast<std::uint16_t>(v);
  }

  bool is_zero() const { return used == 0; }

  int bit_length() const {
    if (used == 0) return 0;
    return (used - 1) * 16 + (32 - __builtin_clz(limbs[used - 1]));
  }

  bool bit(int i) const {
    return i / 16 < used && (limbs[i / 16] >> (i % 16) & 1) != 0;
  }

  // Any bit below bit i set.
  bool any_below(int i) const {
    for (int k = 0; k < used && k * 16 < i; ++k) {
      std::uint16_t limb = limbs[k];
      if ((k + 1) * 16 > i)
        limb &= static_cast<std::uint16_t>((1u << (i % 16)) - 1);
      if (limb != 0) return true;
    }
    return false;
  }

  void mul_add(std::uint32_t factor, std::uint32_t addend) {  // both < 2^16
    std::uint32_t carry = addend;
    for (int i = 0; i < used; ++i) {
      std::uint32_t v = limbs[i] * factor + carry;
      limbs[i] = static_cast<std::uint16_t>(v);
      carry = v >> 16;
    }
    if (carry != 0) limbs[used++] = static_cast<std::uint16_t>(carry);
  }

  void mul_pow10(int n) {
    for (; n >= 4; n -= 4) mul_add(10000, 0);
    static constexpr std::uint16_t SMALL[] = {1, 10, 100, 1000};
    if (n > 0) mul_add(SMALL[n], 0);
  }

  void shift_left(int bits) {
    if (used == 0 || bits == 0) return;
    int whole = bits / 16, part = bits % 16;
    int top = used + whole + (part != 0 ? 1 : 0);
    for (int i = top - 1; i >= 0; --i) {
      int from = i - whole;
      std::uint32_t v = 0;
      if (from >= 0 && from < used) v = std::uint32_t{limbs[from]} << part;
      if (part != 0 && from - 1 >= 0 && from - 1 < used)
        v |= limbs[from - 1] >> (16 - part);
      limbs[i] = static_cast<std::uint16_t>(v);
    }
    used = top;
    trim();
  }

  void shift_right(int bits) {
    int whole = bits / 16, part = bits % 16;
    if (whole >= used) {
      *this = Big();
      return;
    }
    for (int i = 0; i < used - whole; ++i) {
      std::uint32_t v = limbs[i + whole] >> part;
      if (part != 0 && i + whole + 1 < used)
        v |= std::uint32_t{limbs[i + whole + 1]} << (16 - part);
      limbs[i] = static_cast<std::uint16_t>(v);
    }
    for (int i = used - whole; i < used; ++i) limbs[i] = 0;
    used -= whole;
    trim();
  }

  // Divides by d (below 2^16) and returns the remainder.
  std::uint32_t div_small(std::uint32_t d) {
    std::uint32_t rem = 0;
    for (int i = used - 1; i >= 0; --i) {
      std::uint32_t v = rem << 16 | limbs[i];
      limbs[i] = static_cast<std::uint16_t>(v / d);
      rem = v % d;
    }
    trim();
    return rem;
  }

  void trim() {
    while (used > 0 && limbs[used - 1] == 0) --used;
  }
};

int compare(const Big& a, const Big& b) {
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (int i = a.used - 1; i >= 0; --i)
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  return 0;
}

void subtract(Big& a, const Big& b) {  // a >= b
  std::uint32_t borrow = 0;
  for (int i = 0; i < a.used; ++i) {
    std::uint32_t sub = (i < b.used ? b.limbs[i] : 0) + borrow;
    borrow = a.limbs[i] < sub ? 1 : 0;
    a.limbs[i] = static_cast<std::uint16_t>(a.limbs[i] + 0x10000 - sub);
  }
  a.trim();
}

using Writer = BoundedText;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether [p, last) begins with `word` (lower case), in any case.
bool starts_with_word(const char* p, const char* last, const char* word) {
  for (; *word != 0; ++p, ++word)
    if (p == last || to_lower_ascii(*p) != *word) return false;
  return true;
}

}  // namespace

std::size_t format_fixed_bits(char* out, std::size_t size, std::uint64_t bits,
                              int precision) {
  Writer w{out, size};
  if (precision < 0) precision = 0;
  if (precision > MAX_FIXED_PRECISION) precision = MAX_FIXED_PRECISION;
  if (bits >> 63 != 0) w.put('-');
  int biased = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    w.put(fraction != 0 ? "nan" : "inf");
    return w.finish();
  }
  // value = m * 2^e exactly; printed is round(m * 10^precision * 2^e).
  std::uint64_t m = biased != 0 ? fraction | std::uint64_t{1} << 52 : fraction;
  int e = biased != 0 ? biased - 1075 : -1074;
  Big q(m);
  q.mul_pow10(precision);
  if (e >= 0) {
    q.shift_left(e);
  } else {
    int drop = -e;
    bool half = q.bit(drop - 1);
    bool rest = q.any_below(drop - 1);
    q.shift_right(drop);
    if (half && (rest || (!q.is_zero() && (q.limbs[0] & 1) != 0)))
      q.mul_add(1, 1);
  }
  // The digits, lowest first, at least one before the point.
  char digits[400];
  int n = 0;
  while (!q.is_zero()) {
    std::uint32_t group = q.div_small(10000);
    for (int k = 0; k < 4; ++k, group /= 10)
      digits[n++] = static_cast<char>('0' + group % 10);
  }
  while (n > 0 && digits[n - 1] == '0') --n;
  while (n < precision + 1) digits[n++] = '0';
  for (int i = n - 1; i >= 0; --i) {
    w.put(digits[i]);
    if (i == precision && precision != 0) w.put('.');
  }
  return w.finish();
}

FloatRange decimal_to_float(const char* digits, std::size_t count, bool more,
                            long exp10, float* value) {
  std::uint32_t bits;
  FloatRange range = decimal_to_float_bits(digits, count, more, exp10, &bits);
  if (range == FloatRange::IN_RANGE) std::memcpy(value, &bits, sizeof bits);
  return range;
}

FloatRange decimal_to_float_bits(const char* digits, std::size_t count,
                                 bool more, long exp10, std::uint32_t* value) {
  while (count > 0 && *digits == '0') ++digits, --count;
  while (count > 0 && digits[count - 1] == '0') --count, ++exp10;
  if (count == 0) {
    *value = 0;
    return FloatRange::IN_RANGE;
  }
  if (count > KEPT_DIGITS) {
    for (std::size_t i = KEPT_DIGITS; i < count; ++i) more |= digits[i] != '0';
    exp10 += static_cast<long>(count - KEPT_DIGITS);
    count = KEPT_DIGITS;
  }
  // The value lies in [10^(count-1+exp10), 10^(count+exp10)): at least 10^39
  // is beyond the largest float, and below 10^-46 less than half the least.
  long magnitude = static_cast<long>(count) + exp10;
  if (magnitude - 1 >= 39) return FloatRange::TOO_LARGE;
  if (magnitude <= -46) return FloatRange::TOO_SMALL;

  // value = n / p exactly (but for `more`).
  Big n, p(1);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    n.mul_add(10000, static_cast<std::uint32_t>((digits[i] - '0') * 1000 +
                                                (digits[i + 1] - '0') * 100 +
                                                (digits[i + 2] - '0') * 10 +
                                                (digits[i + 3] - '0')));
  for (; i < count; ++i)
    n.mul_add(10, static_cast<std::uint32_t>(digits[i] - '0'));
  if (exp10 >= 0)
    n.mul_pow10(static_cast<int>(exp10));
  else
    p.mul_pow10(static_cast<int>(-exp10));

  // q = floor(n * 2^t / p), scaled to 27 or 28 bits; `more` keeps whether
  // anything is left.
  int t = 27 - (n.bit_length() - p.bit_length());
  if (t >= 0)
    n.shift_left(t);
  else
    p.shift_left(-t);
  p.shift_left(27);
  std::uint32_t q = 0;
  for (int bit = 27; bit >= 0; --bit) {
    if (compare(n, p) >= 0) {
      subtract(n, p);
      q |= std::uint32_t{1} << bit;
    }
    p.shift_right(1);
  }
  more |= !n.is_zero();

  // value = (q + a fraction) * 2^-t. Keep 24 bits, or as many as the
  // subnormals have below 2^-126.
  int b = 32 - __builtin_clz(q);
  int lsb_exp = b - 1 - t - 23;
  if (lsb_exp < -149) lsb_exp = -149;
  int drop = lsb_exp + t;
  if (drop > b) return FloatRange::TOO_SMALL;
  std::uint32_t kept = q >> drop;
  std::uint32_t rest = q & ((std::uint32_t{1} << drop) - 1);
  std::uint32_t half = std::uint32_t{1} << (drop - 1);
  if (rest > half || (rest == half && (more || (kept & 1) != 0))) ++kept;
  if (kept == std::uint32_t{1} << 24) {
    kept >>= 1;
    ++lsb_exp;
  }
  if (kept == 0) return FloatRange::TOO_SMALL;
  int biased = kept >= std::uint32_t{1} << 23 ? lsb_exp + 150 : 0;
  if (biased >= 255) return FloatRange::TOO_LARGE;
  *value = static_cast<std::uint32_t>(biased) << 23 | (kept & 0x7FFFFF);
  return FloatRange::IN_RANGE;
}

ParsedFloat parse_float(const char* first, const char* last, float* value) {
  // The value is made as its bits and copied out, so that no instruction
  // of a floating-point unit is needed.
  const char* p = first;
  bool negative = p != last && *p == '-';
  if (negative) ++p;
  std::uint32_t sign = negative ? 0x80000000 : 0;
  auto put = [value, sign](std::uint32_t magnitude) {
    std::uint32_t bits = sign | magnitude;
    std::memcpy(value, &bits, sizeof bits);
  };
  if (starts_with_word(p, last, "inf")) {
    p += starts_with_word(p, last, "infinity") ? 8 : 3;
    put(0x7F800000);
    return {p, ParsedFloat::OK};
  }
  if (starts_with_word(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (is_digit(*q) || is_ascii_letter(*q) || *q == '_'))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    put(0x7FC00000);
    return {p, ParsedFloat::OK};
  }

  // The significant digits (those after the leading zeros), up to a limit;
  // the value is digits * 10^exp10.
  char kept[KEPT_DIGITS];
  std::size_t count = 0;
  bool more = false, any = false, point = false;
  long exp10 = 0;
  constexpr long EXP_LIMIT = 100000000;  // far beyond any float
  for (; p != last; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(*p)) break;
    any = true;
    if (count == 0 && *p == '0') {
      if (point && exp10 > -EXP_LIMIT) --exp10;
    } else if (count < KEPT_DIGITS) {
      kept[count++] = *p;
      if (point) --exp10;
    } else {
      more |= *p != '0';
      if (!point && exp10 < EXP_LIMIT) ++exp10;
    }
  }
  if (!any) return {first, ParsedFloat::INVALID};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exp_negative = q != last && *q == '-';
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && is_digit(*q)) {
      long e = 0;
      for (; q != last && is_digit(*q); ++q)
        if (e < EXP_LIMIT) e = e * 10 + (*q - '0');
      exp10 += exp_negative ? -e : e;
      p = q;
    }
  }
  std::uint32_t magnitude;
  if (decimal_to_float_bits(kept, count, more, exp10, &magnitude) !=
      FloatRange::IN_RANGE)
    return {p, ParsedFloat::OUT_OF_RANGE};
  put(magnitude);
  return {p, ParsedFloat::OK};
}

}  // namespace kelpie::rt
