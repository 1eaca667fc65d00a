// snprintf and vsnprintf of the DOS build: the conversions the program
// writes (%d, %i, %u, %x, %X, %c, %s, %%, and %f with a precision), with
// the flags "-" and "0", a width and a precision (digits or "*"), and the
// length modifiers hh, h, l, ll, z and j. The float digits are exact, as
// format_fixed gives them.

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/bounded_text.h"
#include "runtime/float_text.h"
#include "runtime/int_text.h"

namespace {

using Out = kelpie::rt::BoundedText;

// Puts the text padded to the width: blanks on the left, or zeros after its
// sign, or blanks on the right.
void pad(Out& out, const char* text, std::size_t n, std::size_t width,
         bool left, bool zeros) {
  std::size_t fill = n < width ? width - n : 0;
  if (zeros && !left) {
    std::size_t sign = n > 0 && text[0] == '-' ? 1 : 0;
    out.put(text, sign);
    for (; fill > 0; --fill) out.put('0');
    out.put(text + sign, n - sign);
    return;
  }
  for (; !left && fill > 0; --fill) out.put(' ');
  out.put(text, n);
  for (; fill > 0; --fill) out.put(' ');
}

}  // namespace

extern "C" int vsnprintf(char* buf, std::size_t size, const char* format,
                         va_list args) {
  Out out{buf, size};
  for (const char* f = format; *f != 0; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    ++f;
    bool left = false, zeros = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zeros = true;
      else
        break;
    }
    std::size_t width = 0;
    if (*f == '*') {
      int w = va_arg(args, int);
      left |= w < 0;
      width = static_cast<std::size_t>(w < 0 ? -w : w);
      ++f;
    }
    for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
    int precision = -1;
    if (*f == '.') {
      precision = 0;
      if (*++f == '*') {
        precision = va_arg(args, int);  // a negative one counts as none
        ++f;
      }
      for (; *f >= '0' && *f <= '9'; ++f)
        precision = precision * 10 + (*f - '0');
    }
    int longs = 0;   // 1: long, 2: long long
    int shorts = 0;  // 1: short, 2: char
    for (;; ++f) {
      if (*f == 'l')
        ++longs;
      else if (*f == 'h')
        ++shorts;
      else if (*f == 'z' || *f == 'j')
        longs = *f == 'j' ? 2 : 1;
      else
        break;
    }
    char text[kelpie::rt::MAX_INT_TEXT + 2];
    switch (*f) {
      case 'd':
      case 'i': {
        std::int64_t v = longs == 2   ? va_arg(args, long long)
                         : longs == 1 ? va_arg(args, long)
                                      : va_arg(args, int);
        if (shorts == 1) v = static_cast<short>(v);
        if (shorts >= 2) v = static_cast<signed char>(v);
        std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v)
                                        : static_cast<std::uint64_t>(v);
        int n = v < 0 ? 1 : 0;
        text[0] = '-';
        n += kelpie::rt::format_unsigned(text + n, magnitude);
        pad(out, text, n, width, left, zeros);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        std::uint64_t v = longs == 2   ? va_arg(args, unsigned long long)
                          : longs == 1 ? va_arg(args, unsigned long)
                                       : va_arg(args, unsigned);
        if (shorts == 1) v = static_cast<unsigned short>(v);
        if (shorts >= 2) v = static_cast<unsigned char>(v);
        int n = kelpie::rt::format_unsigned(text, v, *f == 'u' ? 10 : 16,
                                            *f == 'X');
        pad(out, text, n, width, left, zeros);
        break;
      }
      case 'c':
        text[0] = static_cast<char>(va_arg(args, int));
        pad(out, text, 1, width, left, false);
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        std::size_t n = strnlen(
            s, precision < 0 ? 0xFFFF : static_cast<std::size_t>(precision));
        pad(out, s, n, width, left, false);
        break;
      }
      case 'f': {
        char number[400];
        // The double is taken as its bits, never loaded into an FPU.
        std::size_t n = kelpie::rt::format_fixed_bits(
            number, sizeof number,
            std::bit_cast<std::uint64_t>(va_arg(args, double)),
            precision < 0 ? 6 : precision);
        pad(out, number, n, width, left, zeros);
        break;
      }
      case '%':
        out.put('%');
        break;
      default:  // not a conversion of this printf: "%" and the letter
        if (*f == 0) {
          --f;  // the format ended inside the conversion
        } else {
          out.put('%');
          out.put(*f);
        }
        break;
    }
  }
  return static_cast<int>(out.finish());
}

extern "C" int snprintf(char* buf, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}
