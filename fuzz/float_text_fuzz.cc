// Float value lines for arbitrary 4-byte patterns: the form of the line,
// and what reading the line back as a value text gives.

#include <cmath>
#include <cstring>
#include <string>

#include "fields/show.h"
#include "fields/value_text.h"
#include "fuzz_check.h"

namespace {

// "-"? digits "." two digits.
bool fixed_two(const std::string& s) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  std::size_t digits = 0;
  while (i + digits < s.size() && s[i + digits] >= '0' && s[i + digits] <= '9')
    ++digits;
  return digits > 0 && i + digits + 3 == s.size() && s[i + digits] == '.' &&
         s[i + digits + 1] >= '0' && s[i + digits + 1] <= '9' &&
         s[i + digits + 2] >= '0' && s[i + digits + 2] <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 4) return 0;
  float x;
  std::memcpy(&x, data, sizeof x);
  std::string line = kelpie::float_value_text(x);
  const char* text = line.c_str();
  bool negative = std::signbit(x);

  if (std::isnan(x)) {
    FUZZ_CHECK(line == (negative ? "-NAN" : "+NAN"), "%s", text);
  } else if (std::isinf(x)) {
    FUZZ_CHECK(line == (negative ? "-INF" : "+INF"), "%s", text);
  } else {
    FUZZ_CHECK(fixed_two(line), "'%s' for %a", text, x);
    FUZZ_CHECK((line[0] == '-') == negative, "'%s' for %a", text, x);
    double shown = std::strtod(text, nullptr);
    if (std::fabs(x) < 1e16) {
      // Rounded to hundredths.
      FUZZ_CHECK(std::fabs(shown - static_cast<double>(x)) <= 0.005000001,
                 "'%s' for %a", text, x);
    } else {
      // Eighteen significant digits at most, zeros after them, ".00".
      FUZZ_CHECK(line.compare(line.size() - 3, 3, ".00") == 0, "%s", text);
      std::size_t start = line[0] == '-' ? 1 : 0;
      for (std::size_t k = start + 18; k + 3 < line.size(); ++k)
        FUZZ_CHECK(line[k] == '0', "'%s' for %a", text, x);
      FUZZ_CHECK(std::fabs(shown - static_cast<double>(x)) <=
                     std::fabs(static_cast<double>(x)) * 1e-17,
                 "'%s' for %a", text, x);
      // So many digits always bring the same float back.
      float back = kelpie::text_to_float(text);
      FUZZ_CHECK(std::memcmp(&back, &x, sizeof x) == 0, "'%s' for %a", text, x);
    }
    // Read back, the line gives the float nearest to its decimal value.
    float back = kelpie::text_to_float(text);
    float nearest = std::strtof(text, nullptr);
    FUZZ_CHECK(back == nearest, "'%s' reads as %a, not %a", text, back,
               nearest);
  }
  // Each special line reads back as the same kind of value and sign.
  float special = kelpie::text_to_float(text);
  if (std::isnan(x) || std::isinf(x)) {
    FUZZ_CHECK(std::isnan(special) == static_cast<bool>(std::isnan(x)));
    FUZZ_CHECK(std::isinf(special) == static_cast<bool>(std::isinf(x)));
    FUZZ_CHECK(std::signbit(special) == negative, "%s", text);
  }
  return 0;
}
