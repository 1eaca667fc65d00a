// A stand-in for the DOS host, so that the core (driver, fields, board)
// links into KELPIE.EXE and can be measured before the DOS host joins the
// build: files are never found, the standard streams write through DOS, and
// the environment is the start-up's copy.

#include <cstring>
#include <string>

#include "host/host.h"
#include "runtime/dos_startup.h"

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

}  // namespace kelpie
