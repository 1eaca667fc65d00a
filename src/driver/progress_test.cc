// The progress line of a set run, over the fake host's terminal and a clock
// that stands where each test puts it.

#include "driver/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/out_stream.h"
#include "fake_host.h"

namespace kelpie {
namespace {

using testing::FakeHost;

// A host whose standard error is a terminal, and whose clock stands where
// the test puts it.
struct Watched {
  Watched() {
    host.set_terminal(host.std_error());
    at(10000);
  }
  void at(std::int64_t ms) { host.set_clock(ms, 0); }

  FakeHost host;
  OutStream err{host, host.std_error()};
  OutStream out{host, host.std_output()};
};

// Nothing in the first second; then at once, and again only once a quarter
// of a second has gone by since it was last shown, so never more than four
// times a second however many users run; each time in place of the last.
TEST(Progress, ShowsAfterASecondThenAtMostFourTimesASecond) {
  Watched w;
  Progress progress(w.host, w.err, w.out, 9);
  struct Step {
    std::int64_t ms;    // the clock when the user is done
    const char* shown;  // what standard error gets then
  } steps[] = {
      {10000, ""},
      {10999, ""},
      {11000, "\r3 of 9 users"},  // a second after the start
      {11001, ""},
      {11249, ""},
      {11250, "\r6 of 9 users"},  // a quarter of a second later
      {11900, "\r7 of 9 users"},  // a pause starts the quarter afresh
      {12149, ""},
      {12150, "\r9 of 9 users"},
  };
  std::string want;
  int done = 0;
  for (const Step& step : steps) {
    w.at(step.ms);
    progress.users_done(++done);
    want += step.shown;
    EXPECT_EQ(w.host.err, want) << "user " << done << " at " << step.ms;
  }
}

TEST(Progress, IsBlankedBeforeOtherTextAndAtTheEnd) {
  Watched w;
  Progress progress(w.host, w.err, w.out, 32767);
  w.at(12000);
  progress.users_done(5);
  w.err.write("USERFILE.DAT: a note\n");
  w.at(13000);
  progress.users_done(32767);
  w.err.erase_line();  // as finish does
  w.err.flush();
  EXPECT_EQ(w.host.err,
            "\r5 of 32767 users\r                \rUSERFILE.DAT: a note\n"
            "\r32767 of 32767 users\r                    \r");
}

// Only a standard error that is a terminal of its own shows it: never one
// that is a file, a pipe or NUL (no terminal to the host), nor the terminal
// where the result lines go, unless they go to a file ("/" or ".").
TEST(Progress, OnlyOnATerminalThatTheResultLinesDoNotGoTo) {
  struct Case {
    bool err_terminal, out_terminal, to_file;
    bool shown;
  } cases[] = {
      {true, false, false, true},   {true, true, false, false},
      {true, true, true, true},     {true, false, true, true},
      {false, false, false, false}, {false, true, false, false},
      {false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "error " << c.err_terminal << ", output " << c.out_terminal
                 << ", to a file " << c.to_file);
    FakeHost host;
    if (c.err_terminal) host.set_terminal(host.std_error());
    if (c.out_terminal) host.set_terminal(host.std_output());
    host.add_file("OUT.TXT", "");
    host::Handle file = host::NO_HANDLE;
    ASSERT_EQ(host.open("OUT.TXT", host::OpenMode::CREATE, &file),
              host::Opened::OPENED);
    OutStream err(host, host.std_error());
    OutStream results(host, c.to_file ? file : host.std_output());
    host.set_clock(0, 0);
    Progress progress(host, err, results, 2);
    host.set_clock(5000, 0);
    progress.users_done(1);
    EXPECT_EQ(host.err, c.shown ? "\r1 of 2 users" : "");
    EXPECT_EQ(host.out, "");
    EXPECT_EQ(host.contents("OUT.TXT"), "");
  }
}

}  // namespace
}  // namespace kelpie
