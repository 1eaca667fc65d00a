// The DOS text rules that every layer shares: ASCII case folding, the
// significant length of a user's name, and the trim of trailing bytes that
// the board's own programs apply to the data directory. Each rule is
// written here once, as a rule on one byte and as a rule on a text, so that
// a scan can apply it to the bytes where they lie. This header includes
// nothing of the program's own, so that any layer may use it.

#ifndef KELPIE_DOS_TEXT_H_
#define KELPIE_DOS_TEXT_H_

#include <cstddef>
#include <string_view>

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

// Whether two texts are equal with "A" to "Z" folded to "a" to "z".
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (to_lower_ascii(a[i]) != to_lower_ascii(b[i])) return false;
  return true;
}

// Replaces "A" to "Z" by "a" to "z", in place, up to the terminating zero.
inline void to_lower_ascii(char* text) {
  for (; *text != '\0'; ++text) *text = to_lower_ascii(*text);
}

// Whether a name ends before this byte when the byte is at its end: the
// bytes 0 to 32 (the zero byte, the controls, the space) and 255, the
// no-break space of the board's code pages. Bytes 128 to 254 are letters
// and signs of the code page, and count: "Jos\x82" (CP437 "José") is not
// "Jos", and an all-Cyrillic name of CP866 is a name.
constexpr bool is_name_padding(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 32 || byte == 255;
}

// The significant length of a name's first n bytes (n is at most the
// 40-byte cut): up to its first zero byte, less the padding bytes at its
// end. Two names are the same user's when their significant bytes are
// equal with A to Z folded. A name whose length is 0 is blank: it never
// matches by name.
constexpr std::size_t name_length(const char* name, std::size_t n) {
  std::size_t end = 0;
  while (end < n && name[end] != '\0') ++end;
  while (end > 0 && is_name_padding(name[end - 1])) --end;
  return end;
}

// Whether the trim of SYSPATHS.CFG's data directory removes the byte at the
// end of a text: every byte below 33 as a signed 8-bit number (the zero byte,
// the controls, the space, and bytes 128 to 255).
constexpr bool is_trimmed(char c) {
  return static_cast<signed char>(c) < 33;
}

// The length of the first n bytes of `text` once the trim has walked back
// over the trimmed bytes at their end.
constexpr std::size_t trimmed_length(const char* text, std::size_t n) {
  while (n > 0 && is_trimmed(text[n - 1])) --n;
  return n;
}

}  // namespace kelpie

#endif  // KELPIE_DOS_TEXT_H_
