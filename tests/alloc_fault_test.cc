// Memory that runs out: every allocation of representative runs is made to
// fail in turn, in process through run_main. Each run must still end
// through finish with a result code (3 for the failure itself), leave no
// temporary file, and leave every byte of USERFILE.DAT as it was or as the
// whole run would have made it (the whole file, for a run that changes a
// set of users).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_checks.h"
#include "board_fixture.h"
#include "driver/run.h"
#include "host/host.h"

namespace {

// Allocations are counted, and the one numbered fail_at fails, only while
// `counting` is set.
bool counting = false;
long allocations = 0;
long fail_at = 0;

}  // namespace

// The replacements keep to the C library's allocator underneath. GCC takes
// free() of what this operator new returns for a mismatch, wrongly here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (counting && ++allocations == fail_at) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace kelpie::testing {
namespace {

struct Outcome {
  int status = -1;
  long allocations = 0;
  std::string dat;
  std::vector<std::string> data_entries;  // of the board's data folder
  bool temp_left = false;
};

Outcome run_failing(const std::vector<std::string>& args, long n) {
  TempBoard board;
  board.make_standard(5);
  char cwd[PATH_MAX];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(chdir(board.root().c_str()), 0);
  ArgVector argv("kelpie", args);
  Outcome o;
  // The run's lines go nowhere, not into the test's own output.
  int saved_out = dup(1), saved_err = dup(2),
      null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  allocations = 0;
  fail_at = n;
  counting = true;
  o.status = run_main(argv.argc(), argv.argv(), host::system_host());
  counting = false;
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (int fd : {saved_out, saved_err, null}) close(fd);
  o.allocations = allocations;
  EXPECT_EQ(chdir(cwd), 0);
  o.dat = board.read("DATA/USERFILE.DAT");
  o.data_entries = board.entries("DATA");
  o.temp_left = has_temp_file(board);
  return o;
}

TEST(AllocationFaults, EveryRunEndsThroughFinish) {
  TempBoard fresh;
  fresh.make_standard(5);
  const std::string original = fresh.read("DATA/USERFILE.DAT");
  const std::vector<std::vector<std::string>> lines = {
      {"User 4", ".", ":1", "=1", "Changed", "+23", "AB", ":23"},
      {"2", "/OUT.TXT", "=66", "long text", "-19", "1", ":0"},
      // A run over every user, which KELPIE_USERS asks for.
      {"*", ":0", "+18", "1", "=1", "Zed"},
  };
  for (const auto& args : lines) {
    if (args[0] == "*")
      setenv("KELPIE_USERS", "*", 1);
    else
      unsetenv("KELPIE_USERS");
    const Outcome clean = run_failing(args, 0);
    ASSERT_EQ(clean.status, 0);
    ASSERT_GT(clean.allocations, 0);
    for (long n = 1; n <= clean.allocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                   std::to_string(clean.allocations));
      Outcome o = run_failing(args, n);
      EXPECT_EQ(o.status, 3);
      EXPECT_FALSE(o.temp_left);
      ASSERT_EQ(o.dat.size(), original.size());
      for (std::size_t i = 0; i < o.dat.size(); ++i)
        ASSERT_TRUE(o.dat[i] == original[i] || o.dat[i] == clean.dat[i])
            << "byte " << i;
      // A run over a set changes every user or none, and leaves no journal.
      if (args[0] == "*") {
        EXPECT_TRUE(o.dat == original || o.dat == clean.dat);
        EXPECT_TRUE(board_files_only(o.data_entries));
      }
    }
  }
  unsetenv("KELPIE_USERS");
}

}  // namespace
}  // namespace kelpie::testing
