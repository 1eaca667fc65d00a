// A stand-in for the DOS host and the DOS failure path, so that the core
// (driver, fields, board) links into KELPIE.EXE and can be measured before
// they join the build: files are never found, the standard streams write
// through DOS, the environment is the start-up's copy, and a failure ends
// the process with its code (without finish). The compiler's exception
// entries that the driver's catch needs in the meantime trap if reached.

#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"
#include "result_code.h"
#include "runtime/dos_startup.h"
#include "runtime/heap.h"

namespace kelpie {
namespace host {
namespace {

class StubHost : public Host {
 public:
  Opened open(const std::string&, OpenMode, Handle*) override {
    return Opened::MISSING;
  }
  Entry entry(const std::string&) override { return Entry::MISSING; }
  bool info(Handle, FileInfo*) override { return false; }
  bool read_at(Handle, std::int64_t, void*, std::size_t,
               std::size_t* got) override {
    *got = 0;
    return false;
  }
  bool write_at(Handle, std::int64_t, const void*, std::size_t) override {
    return false;
  }
  bool append(Handle handle, const void* buf, std::size_t n) override {
    std::uint16_t ax = 0x4000;  // write to a handle
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(handle), "c"(n), "d"(buf)
                 : "memory", "cc");
    return ax == n;
  }
  bool truncate(Handle) override { return false; }
  Locked try_lock(Handle, std::int64_t, std::int64_t) override {
    return Locked::NO_LOCKS;
  }
  void pause(int) override {}
  bool close(Handle) override { return true; }
  Handle std_output() override { return 1; }
  Handle std_error() override { return 2; }
  bool current_drive(char*) override { return false; }
  bool drive_directory(char, std::string*) override { return false; }
  const char* env(const char* name) override {
    std::size_t n = std::strlen(name);
    const char* block = rt::env_block();
    const char* end = block + rt::env_block_size();
    for (const char* p = block; p < end && *p != 0; p += std::strlen(p) + 1)
      if (std::strncmp(p, name, n) == 0 && p[n] == '=') return p + n + 1;
    return nullptr;
  }
  bool list_dir(const std::string&, std::vector<std::string>*) override {
    return false;
  }
  bool remove(const std::string&) override { return false; }
};

}  // namespace

Host& system_host() {
  static StubHost host;
  return host;
}

void start_process(int, char**) {}

}  // namespace host

// Ends the run with its code, and says on standard output how much of the
// heap and the stack the run left untouched.
void fail(ResultCode code, std::string) {
  char line[80];
  int n = std::snprintf(line, sizeof line,
                        "stand-in: code %d, heap untouched %u, stack %u, here %x\r\n",
                        code, static_cast<unsigned>(rt::heap_untouched()),
                        static_cast<unsigned>(rt::stack_untouched()),
                        static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(line)));
  host::system_host().append(1, line, static_cast<std::size_t>(n));
  rt::exit(code);
}

}  // namespace kelpie

extern "C" {
void* __cxa_begin_catch(void*) {
  __builtin_trap();
}
void __cxa_end_catch() {
  __builtin_trap();
}
void __cxa_rethrow() {
  __builtin_trap();
}
void _Unwind_Resume(void*) {
  __builtin_trap();
}
int __gxx_personality_v0() {
  __builtin_trap();
}
}
namespace std {
void terminate() noexcept {
  __builtin_trap();
}
}  // namespace std
// The type information of the caught types points at this table.
asm(".globl _ZTVN10__cxxabiv117__class_type_infoE\n"
    ".section .rodata._ZTVN10__cxxabiv117__class_type_infoE,\"a\"\n"
    "_ZTVN10__cxxabiv117__class_type_infoE: .long 0, 0, 0, 0\n"
    ".text");
