// Runs a command whose syncs do nothing: every fsync, fdatasync, syncfs,
// sync and sync_file_range it makes answers success at once, without
// reaching the disk, so that the benchmark can time a run without its
// syncs and tell how long they take. The programs are linked statically,
// where a preloaded library cannot replace a call; a seccomp filter that
// answers those calls itself can, and the program under it stays the one
// that is shipped. Linux only; every other call passes through the filter
// unchanged, at the small cost of running it on each.
//
//   kelpie_nosync COMMAND [ARG...]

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

// Answers a call with the result 0 (SECCOMP_RET_ERRNO with no error number
// returns 0 without running the call).
constexpr unsigned SUCCEED = SECCOMP_RET_ERRNO | 0;

#define SYNC_CALL(nr)                              \
  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (nr), 0, 1), \
      BPF_STMT(BPF_RET | BPF_K, SUCCEED)

sock_filter FILTER[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    SYNC_CALL(__NR_fsync),
    SYNC_CALL(__NR_fdatasync),
    SYNC_CALL(__NR_syncfs),
    SYNC_CALL(__NR_sync),
    SYNC_CALL(__NR_sync_file_range),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelpie_nosync COMMAND [ARG...]\n");
    return 2;
  }
  sock_fprog program = {
      static_cast<unsigned short>(sizeof FILTER / sizeof FILTER[0]), FILTER};
  // A filter may be installed without privileges once the process can gain
  // none through exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::fprintf(stderr, "kelpie_nosync: no seccomp filter: %s\n",
                 std::strerror(errno));
    return 2;
  }
  execvp(argv[1], argv + 1);
  std::fprintf(stderr, "kelpie_nosync: %s: %s\n", argv[1],
               std::strerror(errno));
  return 127;
}
