// The progress line of a set run, from outside, on terminals: a set run of
// three users that waits a second for user 2's record, which the test holds
// locked, shows how many users have run on a standard error that is a
// terminal, and blanks the line before its banner, also where the result
// lines go to the null device; it shows nothing where standard error is a
// file or a pipe, nor where its result lines go to that same terminal.
// (That the line waits a second, shows at most four times a second and goes
// before a failure's text is progress_run_test.cc's, over a clock of the
// test's; that standard error on the null device is no terminal, where no
// test sees from outside what was written, host_terminal_test.cc's.)
//
// Natively the terminals are pseudo-terminals, and what reached them is
// checked byte for byte. Under Wine a stream on a pseudo-terminal is the
// program's console, and a process has one: Wine's console host draws it on
// standard output's terminal when that is one, else on standard error's,
// with sequences of its own, so there the tests check the screens that the
// terminal showed (console_screen.h). Two terminals apart are therefore
// POSIX's alone; under Wine both streams on terminals are one console, on
// which the line never shows, and neither does it on the console that the
// result lines reach as "/CON" (a handle of the console that may only write).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"
#include "console_screen.h"

namespace kelpie::testing {
namespace {

constexpr int SET = 3;

struct SlowRun {
  Result result;
  std::string out_file, err_file;
};

// `args` after the user argument "*", with KELPIE_USERS=*, on a board of
// three users: user 2's record is held locked until a second after user 1
// was changed, so that the run has gone on for more than a second when it
// gets past user 2. The phrases must change field 24 first.
SlowRun slow_set_run(std::vector<std::string> args, RunOptions options) {
  TempBoard board;
  board.make_standard(SET);
  board.write("ERR.TXT", "");
  const std::string first = board.field(1, 24);
  int fd = hold_lock(board.path("DATA/USERFILE.DAT"), RECORD + 100, 1);
  if (fd < 0) return {};
  args.insert(args.begin(), "*");
  options.env = {"PATH=", "KELPIE_USERS=*"};
  options.err_file = "ERR.TXT";
  auto running =
      std::async(std::launch::async, [&] { return board.run(args, options); });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (board.field(1, 24) == first &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  close(fd);
  SlowRun run{running.get(), board.read("OUT.TXT"), board.read("ERR.TXT")};
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  return run;
}

// What a terminal showed, as the tests compare it: natively the bytes that
// reached it; under Wine the screen that the console host left.
std::string shown(const std::string& bytes) {
  if (!windows()) return bytes;
  Screens screens = read_screens(bytes);
  EXPECT_EQ(screens.unknown, "") << "on the terminal: " << bytes;
  return screens.last;
}

// What a test compares of what reached a stream: shown() on a terminal,
// else the bytes.
std::string seen(Stream stream, const std::string& bytes) {
  return stream == Stream::TERMINAL ? shown(bytes) : bytes;
}

const std::string TAIL = " of " + std::to_string(SET) + " users";

// The count of a progress line "N of 3 users" that `text` is alone, from 1
// to SET; else 0.
int progress_count(const std::string& text) {
  std::size_t end = text.find_first_not_of("0123456789");
  if (end == 0 || end == std::string::npos || end > 5 ||
      text.compare(end, std::string::npos, TAIL) != 0)
    return 0;
  int count = std::stoi(text.substr(0, end));
  return count <= SET ? count : 0;
}

// The progress lines a terminal showed, each in place of the last with the
// count going up, in `counts`, and what it showed once the last was blanked
// (as shown() gives it) in `rest`; false when they were not so shown.
//
// Natively the bytes: "\rN of 3 users" each time, then a carriage return and
// blanks over the last one, then another carriage return.
bool split_progress(const std::string& seen, std::vector<int>* counts,
                    std::string* rest) {
  counts->clear();
  if (windows()) {
    // Under Wine the screens the console host drew: first the line alone
    // (or nothing), then never the line again.
    Screens screens = read_screens(seen);
    EXPECT_EQ(screens.unknown, "") << "on the terminal: " << seen;
    std::size_t at = 0;
    for (; at < screens.drawn.size(); ++at) {
      const std::string& screen = screens.drawn[at];
      if (screen.empty()) continue;
      int count = progress_count(screen);
      if (count == 0) break;
      if (!counts->empty() && count <= counts->back()) return false;
      counts->push_back(count);
    }
    for (; at < screens.drawn.size(); ++at)
      if (screens.drawn[at].find(TAIL) != std::string::npos) return false;
    *rest = screens.last;
    return true;
  }
  std::size_t at = 0, width = 0;
  while (at + 1 < seen.size() && seen[at] == '\r' && seen[at + 1] >= '0' &&
         seen[at + 1] <= '9') {
    std::size_t end = seen.find_first_not_of("0123456789", at + 1);
    if (end == std::string::npos || seen.compare(end, TAIL.size(), TAIL) != 0)
      return false;
    int count = std::stoi(seen.substr(at + 1, end - at - 1));
    if (count < 1 || count > SET ||
        (!counts->empty() && count <= counts->back()))
      return false;
    counts->push_back(count);
    width = end + TAIL.size() - at - 1;
    at = end + TAIL.size();
  }
  if (!counts->empty()) {
    const std::string blank = "\r" + std::string(width, ' ') + "\r";
    if (seen.compare(at, blank.size(), blank) != 0) return false;
    at += blank.size();
  }
  *rest = seen.substr(at);
  return true;
}

// Whether a terminal never showed the progress line, not even for a moment.
bool never_shown(const std::string& seen) {
  if (!windows()) return seen.find(TAIL) == std::string::npos;
  Screens screens = read_screens(seen);
  screens.drawn.push_back(screens.last);
  for (const std::string& screen : screens.drawn)
    if (screen.find(TAIL) != std::string::npos) return false;
  return true;
}

const std::string CHANGED = updated(24) + updated(24) + updated(24);

TEST(ProgressOnATerminal, ShowsOnceASecondHasGoneAndIsBlankedBeforeTheBanner) {
  KELPIE_NOT_ON_DOS(
      "DOSBox's streams are files; the DOS console is host_dos_test.cc's and "
      "dos_run_test.cc's");
  const std::string null_device = windows() ? "/NUL" : "//dev/null";
  struct Case {
    const char* what;
    Stream out;
    std::vector<std::string> args;  // before the phrases
    std::string out_seen;
  } cases[] = {
      {"standard output a pipe", Stream::PIPE, {}, CHANGED},
      {"standard output another terminal", Stream::TERMINAL, {}, CHANGED},
      {"result lines to the null device", Stream::PIPE, {null_device}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Under Wine the two terminals are one console, on which the line does
    // not show (NoneOnTheTerminalThatTheResultLinesGoTo).
    if (windows() && c.out == Stream::TERMINAL) continue;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"+24", "1"});
    SlowRun run = slow_set_run(args, {.out = c.out, .err = Stream::TERMINAL});
    if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
    EXPECT_EQ(seen(c.out, run.result.out), seen(c.out, c.out_seen));
    std::vector<int> counts;
    std::string rest;
    ASSERT_TRUE(split_progress(run.result.err, &counts, &rest))
        << run.result.err;
    ASSERT_FALSE(counts.empty()) << "no progress: " << run.result.err;
    EXPECT_GE(counts[0], 2) << "shown before user 2's wait";
    EXPECT_EQ(rest, shown(BANNER)) << run.result.err;
  }
}

TEST(ProgressOnATerminal, NoneOnTheTerminalThatTheResultLinesGoTo) {
  KELPIE_NOT_ON_DOS(
      "DOSBox's streams are files; the DOS console is host_dos_test.cc's and "
      "dos_run_test.cc's");
  SlowRun run = slow_set_run({"+24", "1"},
                             {.out = Stream::TERMINAL, .err = Stream::ON_OUT});
  if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
  EXPECT_EQ(shown(run.result.out), shown(CHANGED + BANNER));
  EXPECT_TRUE(never_shown(run.result.out)) << run.result.out;
  // Result lines in a "/" file leave the terminal to the line.
  run = slow_set_run({"/OUT.TXT", "+24", "1"},
                     {.out = Stream::TERMINAL, .err = Stream::ON_OUT});
  EXPECT_EQ(run.out_file, CHANGED);
  std::vector<int> counts;
  std::string rest;
  ASSERT_TRUE(split_progress(run.result.out, &counts, &rest)) << run.result.out;
  EXPECT_FALSE(counts.empty()) << "no progress: " << run.result.out;
  EXPECT_EQ(rest, shown(BANNER)) << run.result.out;
  if (!windows()) return;

  // Two terminals are one console, drawn on standard output's terminal.
  run = slow_set_run({"+24", "1"},
                     {.out = Stream::TERMINAL, .err = Stream::TERMINAL});
  EXPECT_EQ(shown(run.result.out), shown(CHANGED + BANNER));
  EXPECT_TRUE(never_shown(run.result.out)) << run.result.out;
  EXPECT_EQ(run.result.err, "") << "standard error's own terminal";
  // The console that standard error writes to, opened by its name for the
  // result lines.
  run = slow_set_run({"/CON", "+24", "1"}, {.err = Stream::TERMINAL});
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(shown(run.result.err), shown(CHANGED + BANNER));
  EXPECT_TRUE(never_shown(run.result.err)) << run.result.err;
}

TEST(ProgressOnATerminal, NeverIntoAFileOrAPipe) {
  KELPIE_NOT_ON_DOS(
      "DOSBox's streams are files; the DOS console is host_dos_test.cc's and "
      "dos_run_test.cc's");
  // The result lines on a terminal, or sent to the null device, which is
  // no terminal either (on Windows a character device, as the console is).
  const std::string null_device = windows() ? "/NUL" : "//dev/null";
  struct Case {
    const char* what;
    Stream err, out;
    std::vector<std::string> args;  // before the phrases
    std::string out_seen;
  } cases[] = {
      {"standard error a pipe", Stream::PIPE, Stream::TERMINAL, {}, CHANGED},
      {"standard error a file", Stream::APPEND, Stream::TERMINAL, {}, CHANGED},
      {"standard error a pipe, result lines to the null device",
       Stream::PIPE,
       Stream::PIPE,
       {null_device},
       ""},
      {"standard error a file, result lines to the null device",
       Stream::APPEND,
       Stream::PIPE,
       {null_device},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"+24", "1"});
    SlowRun run = slow_set_run(args, {.out = c.out, .err = c.err});
    if (run.result.status < 0) GTEST_SKIP() << "no record locks here";
    EXPECT_EQ(seen(c.out, run.result.out), seen(c.out, c.out_seen));
    EXPECT_EQ(c.err == Stream::PIPE ? run.result.err : run.err_file, BANNER);
  }
}

}  // namespace
}  // namespace kelpie::testing
