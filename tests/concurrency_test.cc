// Concurrent runs: several processes change one board at once, each run a
// separate invocation of the program. Every run reads and writes only its
// own field's bytes, so no change is lost, whether the runs change
// different fields of the same user or the same field of different users.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "gtest/gtest.h"

namespace kelpie::testing {
namespace {

constexpr int WORKERS = 8;
constexpr int ROUNDS = 50;  // per worker, two runs each
// Worker w adds to its own 16-bit counter and sets its own text field of
// user 1, and adds to field 28 of user w + 2.
constexpr int COUNTER[WORKERS] = {18, 19, 20, 21, 24, 26, 27, 30};
constexpr int TEXT[WORKERS] = {40, 41, 42, 43, 44, 45, 46, 47};
constexpr int SHARED = 28;

std::string text_value(int worker, int round) {
  return "w" + std::to_string(worker) + "r" + std::to_string(round);
}

// One worker's runs; the exit status counts the runs that did not do what
// they said.
int work(const TempBoard& board, int w) {
  // The runs of all workers change user 1's record and so take turns at its
  // lock; they may wait as long as a slow machine needs.
  const RunOptions patient{.env = {"PATH=", "KELPIE_LOCK_WAIT=120"}};
  int bad = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    std::string c = std::to_string(COUNTER[w]);
    std::string t = std::to_string(TEXT[w]);
    Result r =
        board.run({"1", "+" + c, "1", "=" + t, text_value(w, i)}, patient);
    if (r.status != 0 || r.out != updated(COUNTER[w]) + updated(TEXT[w]) ||
        r.err != BANNER)
      ++bad;
    r = board.run({"User " + std::to_string(w + 2), "+28", "3", ":0"}, patient);
    if (r.status != 0 ||
        r.out != updated(SHARED) + text("0 " + std::to_string(w + 2) + "\n"))
      ++bad;
  }
  return bad > 100 ? 100 : bad;
}

TEST(Concurrency, NoChangeIsLost) {
  KELPIE_NOT_ON_DOS("DOSBox has no record locks (function 5Ch fails there)");
  TempBoard board;
  board.make_standard(WORKERS + 2);
  const std::string before = board.read("DATA/USERFILE.DAT");

  std::vector<pid_t> workers;
  for (int w = 0; w < WORKERS; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(work(board, w));
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "runs that failed in a worker";
  }

  // Every field holds exactly what its worker made of it.
  std::string want = before;
  auto put = [&](int user, int number, const std::string& bytes) {
    board::set_field_bytes(want, user, number, bytes);
  };
  TempBoard original;  // for the fields' first values
  original.make_standard(WORKERS + 2);
  for (int w = 0; w < WORKERS; ++w) {
    int counter = int16_value(original.field(1, COUNTER[w])) + ROUNDS;
    put(1, COUNTER[w], int16_bytes(counter));
    put(1, TEXT[w],
        text_bytes(text_value(w, ROUNDS - 1), board::field(TEXT[w]).width));
    long long shared =
        int32_value(original.field(w + 2, SHARED)) + 3LL * ROUNDS;
    put(w + 2, SHARED, int32_bytes(shared));
  }
  std::string after = board.read("DATA/USERFILE.DAT");
  ASSERT_EQ(after.size(), want.size());
  for (int user = 1; user <= WORKERS + 2; ++user)
    for (int number = 1; number <= board::FIELD_COUNT; ++number)
      EXPECT_EQ(board.field(user, number),
                board::field_bytes(want, user, number))
          << "user " << user << " field " << number;
  EXPECT_EQ(after, want);
  std::printf("concurrent runs: %d workers, %d runs\n", WORKERS,
              WORKERS * ROUNDS * 2);
}

}  // namespace
}  // namespace kelpie::testing
