// The file-size limit: a field past it is not written at all, one ending
// exactly at it is, and an output file that reaches it loses lines and the
// run says so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"

namespace kelpie::testing {
namespace {

TEST(FileSizeLimit, AFieldPastTheLimitIsNotWrittenAtAll) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE)");
  // Field 48 of user 2 (160 bytes at 502) straddles a limit of 1600 bytes;
  // field 1 of user 1 lies below it.
  const long long limit = RECORD + 502 + 50;
  const std::string text(170, 'L');
  for (const std::string option : {"", ".", "/OUT.TXT"}) {
    SCOPED_TRACE(option);
    TempBoard board;
    board.make_standard(USERS);
    const Snapshot before = snapshot(board);
    std::vector<std::string> args{"2"};
    if (!option.empty()) args.push_back(option);
    args.insert(args.end(), {"=48", text});
    Result r = board.run(args, {.file_size_limit = limit});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(option.empty() ? r.out : board.read("OUT.TXT"),
              option == "." ? "" : IO_LINE);
    EXPECT_EQ(r.err, IO_MESSAGE);
    EXPECT_TRUE(snapshot(board) == before);
    EXPECT_FALSE(has_temp_file(board));

    r = board.run({"1", "=1", "Below"}, {.file_size_limit = limit});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(board.field(1, 1), text_bytes("Below", 40));
  }
}

TEST(FileSizeLimit, AFieldEndingExactlyAtTheLimitIsWritten) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE)");
  // Field 48 of user 2 ends at byte 2 * 1048 - 386.
  const long long end = RECORD + 502 + 160;
  const std::string text(160, 'E');
  for (long long limit : {end, end - 1}) {
    SCOPED_TRACE(limit);
    TempBoard board;
    board.make_standard(USERS);
    const Snapshot before = snapshot(board);
    Result r = board.run({"2", "=48", text}, {.file_size_limit = limit});
    if (limit == end) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, updated(48));
      EXPECT_EQ(board.field(2, 48), text);
    } else {
      EXPECT_EQ(r.status, 3);
      EXPECT_TRUE(snapshot(board) == before);
    }
  }
}

// An output file that reaches the limit loses its text, as a full disk
// does, and the run says so: one that would end with 0 ends with 3, one
// that fails keeps its code. The signal the system would raise must not end
// the run. The "." option's lines are thrown away anyway.
TEST(FileSizeLimit, AnOutputFileThatReachesItLosesLinesAndSaysSo) {
  KELPIE_POSIX_ONLY("the file-size limit (RLIMIT_FSIZE) and SIGXFSZ");
  struct Case {
    std::vector<std::string> args;
    long long limit;
    int status;
    bool lost;
    std::string kept;  // what OUT.TXT holds afterwards
    int code;          // whose message comes first on standard error
  } cases[] = {
      {{"2", "/OUT.TXT", ":0", ":0", ":0"}, 6, 3, true, "0 2\n0 ", 0},
      // The limit refuses the change too; its failure line is lost.
      {{"2", "/OUT.TXT", ":0", "=1", "Two", ":0"}, 4, 3, true, "0 2\n", 3},
      {{"nobody", "/OUT.TXT", ":0"}, 0, 2, true, "", 2},
      {{"2", "/OUT.TXT", ":0", ":99"}, 0, 1, true, "", 1},
      {{"2", ".", ":0", ":1", ":2"}, 3, 0, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + std::to_string(c.limit));
    TempBoard board;
    board.make_standard(USERS);
    Result r = board.run(c.args, {.file_size_limit = c.limit});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(lines::MESSAGE_OF[c.code]) +
                         (c.lost ? lines::LOST : ""));
    EXPECT_EQ(board.read("OUT.TXT"), c.kept);
    EXPECT_FALSE(has_temp_file(board));
  }
}

}  // namespace
}  // namespace kelpie::testing
