// The output stream's line in place: shown at once, rewritten, and blanked
// before any other text.

#include "driver/out_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"

namespace kelpie {
namespace {

using testing::FakeHost;

// A line in place is shown at once, from the start of the line, and each
// rewrite covers the one before; any other text, and an erase, blank it
// first, so that nothing written after it is mixed with what is left of it.
TEST(OutStreamLineInPlace, IsRewrittenAndBlankedBeforeAnyOtherText) {
  FakeHost host;
  OutStream err(host, host.std_error());
  err.write("before\n");
  err.show_line("1 of 20");
  EXPECT_EQ(host.err, "before\n\r1 of 20") << "shown at once, after the text";
  err.show_line("12 of 20");
  EXPECT_EQ(host.err, "before\n\r1 of 20\r12 of 20");
  err.write("a note\n");
  err.flush();
  EXPECT_EQ(host.err, "before\n\r1 of 20\r12 of 20\r        \ra note\n");
  // Blanked once: the text after it goes as it is.
  err.write("more\n");
  err.flush();
  EXPECT_EQ(host.err, "before\n\r1 of 20\r12 of 20\r        \ra note\nmore\n");
}

TEST(OutStreamLineInPlace, AShorterLineLeavesNothingOfTheLongerOne) {
  FakeHost host;
  OutStream err(host, host.std_error());
  err.show_line("12345");
  err.show_line("12");
  EXPECT_EQ(host.err, "\r12345\r12   ");
  err.erase_line();
  err.flush();
  EXPECT_EQ(host.err, "\r12345\r12   \r     \r");
}

TEST(OutStreamLineInPlace, AnEraseWithNoLineShownWritesNothing) {
  FakeHost host;
  OutStream err(host, host.std_error());
  err.erase_line();
  err.write("text\n");
  err.erase_line();
  err.flush();
  EXPECT_EQ(host.err, "text\n");
  // A stream shut for the run shows nothing, and has nothing to blank.
  err.shut();
  err.show_line("1 of 2");
  err.erase_line();
  err.write("gone\n");
  err.flush();
  EXPECT_EQ(host.err, "text\n");
}

}  // namespace
}  // namespace kelpie
