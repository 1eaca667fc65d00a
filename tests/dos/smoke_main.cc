// SMOKE.EXE: the DOS runtime on its own, before the program proper. It
// writes lines that exercise the start-up, the heap, 64-bit division and
// the float texts through DOS, and ends with errorlevel 42; run_smoke.sh
// runs it in DOSBox and compares.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/number_sample.h"
#include "result_code.h"
#include "runtime/dos_startup.h"
#include "runtime/heap.h"

namespace {

void write_line(const char* text) {
  char line[128];
  std::size_t n = std::strlen(text);
  std::memcpy(line, text, n);
  line[n++] = '\r';
  line[n++] = '\n';
  std::uint16_t ax = 0x4000;  // write to a handle
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(std::uint16_t{1}), "c"(n), "d"(line)
               : "memory", "cc");
}

// A value the compiler cannot fold.
template <typename T>
T opaque(T v) {
  asm volatile("" : "+m"(v));
  return v;
}

// A static object built at start-up, before main.
struct Built {
  Built() : value(opaque(7)) {}
  int value;
};
Built built;

}  // namespace

// A failure of the runtime (an allocation that fails) ends the smoke test
// with its code, as it ends KELPIE.EXE.
namespace kelpie {
void fail(ResultCode code, std::string) {
  write_line("smoke: failed");
  rt::exit(code);
}
}  // namespace kelpie

int main(int argc, char** argv) {
  char line[128];
  write_line("smoke: started");
  std::snprintf(line, sizeof line, "static constructor: %d", built.value);
  write_line(line);
  std::snprintf(line, sizeof line, "args: %d, name ends %s, last %s", argc,
                argc > 0 && std::strlen(argv[0]) >= 9
                    ? argv[0] + std::strlen(argv[0]) - 9
                    : "?",
                argv[argc - 1]);
  write_line(line);
  const char* tail = kelpie::rt::command_tail();
  std::snprintf(line, sizeof line, "tail: %d \"%.*s\"", tail[0], tail[0],
                tail + 1);
  write_line(line);
  const char* path = "none";
  const char* block = kelpie::rt::env_block();
  for (const char* p = block; *p != 0; p += std::strlen(p) + 1)
    if (std::strncmp(p, "PATH=", 5) == 0) path = p;
  std::snprintf(line, sizeof line, "environment: %s", path);
  write_line(line);

  std::uint64_t big = opaque(std::uint64_t{1000000000000000000});
  std::int64_t negative = opaque(std::int64_t{-123456789012345});
  std::snprintf(
      line, sizeof line, "division: %llu %llu %lld %lld",
      static_cast<unsigned long long>(big / opaque(7u)),
      static_cast<unsigned long long>(big % opaque(std::uint64_t{9999999967})),
      static_cast<long long>(negative / opaque(std::int64_t{1000})),
      static_cast<long long>(negative % opaque(std::int64_t{1000})));
  write_line(line);

  float tie = opaque(0.125f), up = opaque(2.675f),
        large = opaque(3.4028235e38f);
  std::snprintf(line, sizeof line, "fixed: %.2f %.2f %.2f %.0f", double{tie},
                double{up}, double{-opaque(0.001f)}, double{large});
  write_line(line);

  const char text[] = "123456789012345678e-45";
  float value = 0.0f;
  auto parsed = std::from_chars(text, text + sizeof text - 1, value);
  std::snprintf(
      line, sizeof line,
      "printf: [%5d] [%-4s] [%05d] [%lu] [%c] [%x] [%3.1f] [%%] [%*d] "
      "[%-6.2f]",
      42, "ab", -42, opaque(4000000000ul), 'z', 255, opaque(2.25), 3, 7,
      opaque(-1.005));
  write_line(line);

  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::snprintf(line, sizeof line, "parsed: %08X %d", bits,
                parsed.ptr == text + sizeof text - 1);
  write_line(line);

  std::uint32_t hash = kelpie::testing::number_sample_hash([](const char* t) {
    float f = 0.0f;
    std::from_chars(t, t + std::strlen(t), f);
    return f;
  });
  if (hash == kelpie::testing::NUMBER_SAMPLE_HASH)
    std::snprintf(line, sizeof line, "numbers: as the C library's");
  else
    std::snprintf(line, sizeof line, "numbers: hash %08X", hash);
  write_line(line);

  void* a = kelpie::rt::heap_allocate(1000);
  void* b = kelpie::rt::heap_allocate(2000);
  kelpie::rt::heap_free(a);
  void* c = kelpie::rt::heap_allocate(900);
  std::snprintf(line, sizeof line, "heap: %s %s", c == a ? "reused" : "new",
                b != nullptr && kelpie::rt::heap_allocate(60000) == nullptr
                    ? "bounded"
                    : "unbounded");
  write_line(line);
  return 42;
}
