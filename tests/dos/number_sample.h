// A sample of float texts that both SMOKE.EXE (through the DOS runtime's
// snprintf and from_chars) and a host test (through the C library's
// snprintf and strtof) reduce to one hash: the two agree exactly when the
// 16-bit build of the runtime writes and reads every text as the host's C
// library does.

#ifndef KELPIE_TESTS_DOS_NUMBER_SAMPLE_H_
#define KELPIE_TESTS_DOS_NUMBER_SAMPLE_H_

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kelpie::testing {

// The hash of the sample, as the host's C library gives it.
inline constexpr std::uint32_t NUMBER_SAMPLE_HASH = 0xCF09D0FF;
inline constexpr int NUMBER_SAMPLE_SIZE = 400;

// Floats of every exponent, from a fixed sequence; each is written as the
// value lines write it ("%.2f" below 10^16, "%.0f" above) and read back by
// `read` (text -> float). The hash takes every text and every float read.
template <typename Read>
std::uint32_t number_sample_hash(Read read) {
  std::uint32_t state = 12345, hash = 2166136261u;
  auto mix = [&hash](const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      hash ^= static_cast<const unsigned char*>(p)[i];
      hash *= 16777619u;
    }
  };
  for (int i = 0; i < NUMBER_SAMPLE_SIZE;) {
    state = state * 1103515245u + 12345u;
    std::uint32_t bits = state;
    if ((bits >> 23 & 0xFF) == 0xFF) continue;  // not finite
    ++i;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    double wide = f;
    char text[64];
    int n = std::snprintf(text, sizeof text,
                          wide < 1e16 && wide > -1e16 ? "%.2f" : "%.0f", wide);
    mix(text, static_cast<std::size_t>(n));
    float back = read(text);
    mix(&back, sizeof back);
  }
  return hash;
}

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_DOS_NUMBER_SAMPLE_H_
