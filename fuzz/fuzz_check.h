// What the fuzz targets share: a check that stops the fuzzer with a finding,
// and the input as a zero-terminated text.

#ifndef KELPIE_FUZZ_FUZZ_CHECK_H_
#define KELPIE_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, ...)                                          \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                             \
      std::fprintf(stderr, "" __VA_ARGS__);                                 \
      std::fprintf(stderr, "\n");                                           \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

namespace kelpie::fuzz {

// The bytes up to the first zero byte: what a command-line argument can be.
inline std::string as_argument(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace kelpie::fuzz

#endif  // KELPIE_FUZZ_FUZZ_CHECK_H_
