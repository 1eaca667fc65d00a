// A text written into a buffer of fixed size, as snprintf writes it: the
// bytes that fit are kept, every byte is counted, and the text ends in a
// zero byte within the buffer.

#ifndef KELPIE_RUNTIME_BOUNDED_TEXT_H_
#define KELPIE_RUNTIME_BOUNDED_TEXT_H_

#include <cstddef>

namespace kelpie::rt {

struct BoundedText {
  char* out;
  std::size_t size;
  std::size_t length = 0;

  void put(char c) {
    if (length + 1 < size) out[length] = c;
    ++length;
  }
  void put(const char* s) {
    while (*s != 0) put(*s++);
  }
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(s[i]);
  }
  // Ends the text with its zero byte; returns the length it would have had
  // in a buffer large enough.
  std::size_t finish() {
    if (size != 0) out[length < size ? length : size - 1] = 0;
    return length;
  }
};

}  // namespace kelpie::rt

#endif  // KELPIE_RUNTIME_BOUNDED_TEXT_H_
