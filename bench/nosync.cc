// Runs a command whose syncs do nothing: every fsync, fdatasync, syncfs,
// sync and sync_file_range it makes answers success at once, without
// reaching the disk, so that the benchmark can time a run without its
// syncs. The programs are linked statically, where a preloaded library
// cannot replace a call; a seccomp filter that answers those calls itself
// can, and the program under it stays the one that is shipped. Every other
// call passes the filter unchanged, at the small cost of a filtered call.
// With --pass the same filter lets the syncs through as well: a run under
// it costs what a run under the filter costs, its syncs included, so that
// the two runs differ by the syncs' time alone. Linux only.
//
//   kelpie_nosync [--pass] COMMAND [ARG...]

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
#error "kelpie_nosync knows the system call numbers of x86-64 and AArch64 only"
#endif

// The calls answered, and the filter's instructions per call.
constexpr int SYNC_CALLS[] = {__NR_fsync, __NR_fdatasync, __NR_syncfs,
                              __NR_sync, __NR_sync_file_range};
constexpr int CALL_COUNT = sizeof SYNC_CALLS / sizeof SYNC_CALLS[0];

// The filter: other architectures' calls and every call but the syncs are
// allowed; a sync gets `action`. SECCOMP_RET_ERRNO with no error number
// answers 0 without running the call.
struct Filter {
  sock_filter code[4 + 2 * CALL_COUNT + 1];

  explicit Filter(unsigned action) {
    int n = 0;
    code[n++] =
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    code[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0);
    code[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    code[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (int call : SYNC_CALLS) {
      code[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                           static_cast<unsigned>(call), 0, 1);
      code[n++] = BPF_STMT(BPF_RET | BPF_K, action);
    }
    code[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool pass = argc > 1 && std::strcmp(argv[1], "--pass") == 0;
  char** command = argv + 1 + (pass ? 1 : 0);
  if (*command == nullptr) {
    std::fprintf(stderr, "usage: kelpie_nosync [--pass] COMMAND [ARG...]\n");
    return 2;
  }
  Filter filter(pass ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | 0);
  sock_fprog program = {
      static_cast<unsigned short>(sizeof filter.code / sizeof filter.code[0]),
      filter.code};
  // A filter may be installed without privileges once the process can gain
  // none through exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "kelpie_nosync: no seccomp filter: %s\n",
                 std::strerror(errno));
    return 2;
  }
  execvp(command[0], command);
  std::fprintf(stderr, "kelpie_nosync: %s: %s\n", command[0],
               std::strerror(errno));
  return 127;
}
