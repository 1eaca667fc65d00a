// The DOS runtime's exact number texts against the C and C++ libraries of
// the host: "%.Nf" of floats and doubles of every exponent against
// snprintf, and the reading of decimal texts against std::from_chars (where
// the text ends, the result's range) and strtof (the value).

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "runtime/float_text.h"

namespace {

using kelpie::rt::ParsedFloat;

// Comparing bit patterns tells -0 from 0, which compare equal as floats.
std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The lengths are compared as well as the texts. The sign, the 309 whole digits of the largest
// double, the point and the zero byte take 312 of the 400 bytes, which leaves 88 for decimals.
void check_fixed(double value, int precision) {
  char ours[400], library[400];
  std::size_t n = kelpie::rt::format_fixed(ours, sizeof ours, value, precision);
  int m = std::snprintf(library, sizeof library, "%.*f", precision, value);
  FUZZ_CHECK(
      n == static_cast<std::size_t>(m) && std::strcmp(ours, library) == 0,
      "%%.%df of %a: '%s', the C library '%s'", precision, value, ours,
      library);
}

void check_parse(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // Both start from the same value, so that a parse that fails and still writes its result is
  // noticed below.
  float ours = 1.5f, library = 1.5f;
  ParsedFloat parsed = kelpie::rt::parse_float(first, last, &ours);
  std::from_chars_result expected = std::from_chars(first, last, library);
  std::string shown = text.substr(0, 200);
  FUZZ_CHECK(parsed.end == expected.ptr, "'%s': read %d bytes, from_chars %d",
             shown.c_str(), static_cast<int>(parsed.end - first),
             static_cast<int>(expected.ptr - first));
  ParsedFloat::Status status = expected.ec == std::errc{} ? ParsedFloat::OK
                               : expected.ec == std::errc::invalid_argument
                                   ? ParsedFloat::INVALID
                                   : ParsedFloat::OUT_OF_RANGE;
  FUZZ_CHECK(parsed.status == status, "'%s': status %d, from_chars %d",
             shown.c_str(), parsed.status, status);
  if (parsed.status != ParsedFloat::OK) {
    FUZZ_CHECK(bits_of(ours) == bits_of(1.5f), "'%s': value changed",
               shown.c_str());
    return;
  }
  // A not-a-number has to agree in kind and sign only; its other bits are not compared.
  if (std::isnan(ours)) {
    FUZZ_CHECK(
        std::isnan(library) && std::signbit(ours) == std::signbit(library),
        "'%s'", shown.c_str());
    return;
  }
  // strtof gets just the bytes that were consumed, since it accepts more than from_chars does: of
  // "0x10" only "0" is read here, while strtof would take the whole text as 16.
  std::string read(first, parsed.end);
  float nearest = std::strtof(read.c_str(), nullptr);
  FUZZ_CHECK(
      bits_of(ours) == bits_of(nearest) && bits_of(ours) == bits_of(library),
      "'%s': %a, strtof %a, from_chars %a", shown.c_str(), ours, nearest,
      library);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* p = data + 1;
  std::size_t n = size - 1;
  switch (data[0] % 4) {
    case 0:  // any text
      check_parse(std::string(reinterpret_cast<const char*>(p), n));
      break;
    case 1: {  // a float, shown as the value lines show it, and read back
      if (n < 4) return 0;
      float f;
      std::memcpy(&f, p, sizeof f);
      check_fixed(f, 2);
      check_fixed(f, 0);
      // The remainder runs from 0 up to and including the largest precision.
      if (n > 4) check_fixed(f, p[4] % (kelpie::rt::MAX_FIXED_PRECISION + 1));
      char text[400];
      kelpie::rt::format_fixed(text, sizeof text, f, 2);
      check_parse(text);
      break;
    }
    case 2: {  // a double, at any precision
      if (n < 9) return 0;
      double d;
      std::memcpy(&d, p, sizeof d);
      check_fixed(d, p[8] % (kelpie::rt::MAX_FIXED_PRECISION + 1));
      break;
    }
    case 3: {  // digits and an exponent, near the floats' edges
      if (n < 2) return 0;
      std::string text = p[0] & 1 ? "-" : "";
      for (std::size_t i = 2; i < n; ++i) {
        text += static_cast<char>('0' + p[i] % 10);
        // The first byte of 250 or more puts the point after its own digit, so a digit always
        // precedes it.
        if (p[i] >= 250 && text.find('.') == std::string::npos) text += '.';
      }
      if (text.empty() || text == "-") text += '1';
      // Taking off half the input's length offsets the size of a long row of digits. With n = 42
      // there are 40 digits, and p[1] = 148 gives 148 - 128 - 21 = -1: without a point or leading
      // zero the value lies between 1e38 and 1e39, on either side of the largest float, about
      // 3.4e38.
      text += 'e' + std::to_string(static_cast<int>(p[1]) - 128 -
                                   static_cast<int>(n) / 2);
      check_parse(text);
      break;
    }
  }
  return 0;
}
