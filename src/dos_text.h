// The DOS text rules that every layer shares: ASCII case folding, and the
// trim of trailing bytes that the board's own programs apply to names and
// paths. Each rule is written here once, as a rule on one byte and as the
// in-place form of a zero-terminated text, so that a scan can apply it to
// the bytes where they lie. This header includes nothing of the program's
// own, so that any layer may use it.

#ifndef KELPIE_DOS_TEXT_H_
#define KELPIE_DOS_TEXT_H_

#include <cstddef>
#include <cstring>

namespace kelpie {

constexpr bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "A" to "Z" as "a" to "z", and back; every other byte stays as it is.
constexpr char to_lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char to_upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Replaces "A" to "Z" by "a" to "z", in place, up to the terminating zero.
inline void to_lower_ascii(char* text) {
  for (; *text != '\0'; ++text) *text = to_lower_ascii(*text);
}

// Whether the trim removes the byte at the end of a text: every byte below
// 33 as a signed 8-bit number (the zero byte, the controls, the space, and
// bytes 128 to 255).
constexpr bool is_trimmed(char c) {
  return static_cast<signed char>(c) < 33;
}

// The length of the first n bytes of `text` once the trim has walked back
// over the trimmed bytes at their end.
constexpr std::size_t trimmed_length(const char* text, std::size_t n) {
  while (n > 0 && is_trimmed(text[n - 1])) --n;
  return n;
}

// Walking back from the terminating zero, replaces every trimmed byte by a
// zero byte, and stops at the first byte that stays or at the start.
inline void trim_right(char* text) {
  std::size_t end = std::strlen(text);
  for (std::size_t keep = trimmed_length(text, end); end > keep;)
    text[--end] = '\0';
}

}  // namespace kelpie

#endif  // KELPIE_DOS_TEXT_H_
