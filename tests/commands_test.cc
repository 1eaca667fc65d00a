// The field commands, from outside: what each phrase shows and what it
// leaves in USERFILE.DAT.

#include <gtest/gtest.h>

#include <cstring>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override { board.make_standard(3); }

  // Runs the phrases against user 2 and returns standard output.
  std::string run(const std::vector<std::string>& phrases) {
    std::vector<std::string> args{"2"};
    args.insert(args.end(), phrases.begin(), phrases.end());
    last = board.run(args);
    return last.out;
  }
  std::string field(int number) { return board.field(2, number); }
  void set(int number, const std::string& bytes) {
    board.set_field(2, number, bytes);
  }

  TempBoard board;
  Result last;
};

TEST_F(Commands, ShowEachType) {
  set(10, "\xFF\xFF");
  set(12, std::string("\x00\x00\x00\x80", 4));
  set(15, float_bytes(2.5f));
  set(16, float_bytes(-0.25f));
  set(33, "\x85");
  set(1, text_bytes("John", 40));
  set(3, std::string(40, 'L'));  // fills its width: no zero byte
  set(23, int32_bytes(5));
  set(22, "A C" + std::string(23, ' '));
  set(60, std::string(1, '\0'));
  EXPECT_EQ(
      run({":10", ":12", ":15", ":16", ":33", ":1", ":3", ":23", ":22", ":60"}),
      text("0 -1\n"
           "0 -2147483648\n"
           "0 2.50\n"
           "0 -0.25\n"
           "0 -123\n"
           "0 John\n"
           "0 " +
           std::string(40, 'L') +
           "\n"
           "0 A C" +
           std::string(23, ' ') +
           "\n"
           "0 A C" +
           std::string(23, ' ') +
           "\n"
           "0 \n"));
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.err, BANNER);
}

TEST_F(Commands, ShowFloatsBeyondTheTwoDecimalRange) {
  const struct {
    std::string bytes, line;
  } cases[] = {
      {std::string("\x00\x00\x80\x7F", 4), "0 +INF\n"},
      {std::string("\x00\x00\x80\xFF", 4), "0 -INF\n"},
      {std::string("\x00\x00\xC0\x7F", 4), "0 +NAN\n"},
      {std::string("\x01\x00\xC0\xFF", 4), "0 -NAN\n"},
      {"\xFF\xFF\x7F\x7F", "0 340282346638528860000000000000000000000.00\n"},
      {float_bytes(1e16f), "0 10000000272564224.00\n"},
  };
  for (const auto& c : cases) {
    set(16, c.bytes);
    EXPECT_EQ(run({":16"}), text(c.line));
  }
}

TEST_F(Commands, SetEachType) {
  const struct {
    int number;
    std::string text, bytes;
  } cases[] = {
      {10, "65541", int16_bytes(5)},
      {10, "65535", "\xFF\xFF"},
      {10, "12abc", int16_bytes(12)},
      {12, "-5", "\xFB\xFF\xFF\xFF"},
      {12, "4294967301", int32_bytes(5)},
      {15, "3.14159", float_bytes(3.14159f)},
      {15, "1e39", std::string("\x00\x00\x80\x7F", 4)},
      {15, "-INF", std::string("\x00\x00\x80\xFF", 4)},
      {15, "rubbish", float_bytes(0.0f)},
      {33, "q", "\x1A"},
      {33, "300", "\x2C"},
      {33, "7x", "\x07"},
      {23, "ACA", int32_bytes(5)},
      {22, "cab", "ABC" + std::string(23, ' ')},
      {22, "", std::string(26, ' ')},
      {1, std::string(45, 'n'), std::string(40, 'n')},
      {1, "Ann", text_bytes("Ann", 40)},
      {60, "YES", "Y"},
      {48, std::string(300, 'w'), std::string(160, 'w')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({"=" + std::to_string(c.number), c.text}), updated(c.number))
        << c.number << " " << c.text;
    EXPECT_EQ(field(c.number), c.bytes) << c.number << " " << c.text;
  }
  // Setting field 23 clears the bits above the 26 flags.
  set(23, int32_bytes(-1));
  run({"=23", "b"});
  EXPECT_EQ(field(23), int32_bytes(2));
}

TEST_F(Commands, SetShowsTheNewValue) {
  EXPECT_EQ(
      run({"=10", "5", ":10", "=15", "3.14159", ":15", "=1", "Zed", ":1"}),
      updated(10) + text("0 5\n") + updated(15) + text("0 3.14\n") +
          updated(1) + text("0 Zed\n"));
}

TEST_F(Commands, AShortTextAfterALongOneLeavesNoOldBytes) {
  run({"=1", std::string(40, 'a'), "=11", "b"});
  EXPECT_EQ(field(11), text_bytes("b", 40));
  run({"=48", std::string(160, 'c'), "=49", "d"});
  EXPECT_EQ(field(49), text_bytes("d", 160));
}

TEST_F(Commands, AddAndSubtract) {
  const struct {
    int number;
    std::string before, op, operand, after;
  } cases[] = {
      {18, int16_bytes(32767), "+", "1", int16_bytes(-32768)},
      {28, int32_bytes(10), "-", "25", int32_bytes(-15)},
      {28, int32_bytes(2147483647), "+", "1", int32_bytes(-2147483648LL)},
      {24, int16_bytes(3), "-", "abc", int16_bytes(3)},
      {57, int16_bytes(100), "+", "65536", int16_bytes(100)},
      {15, float_bytes(1.5f), "+", "0.25", float_bytes(1.75f)},
      {16, float_bytes(1.0f), "-", "3", float_bytes(-2.0f)},
      {15, float_bytes(3e38f), "+", "3e38", std::string("\x00\x00\x80\x7F", 4)},
      {15, float_bytes(16777216.0f), "+", "1", float_bytes(16777216.0f)},
      {23, int32_bytes(5), "+", "B", int32_bytes(7)},
      {23, int32_bytes(5), "-", "AZ", int32_bytes(4)},
      {23, int32_bytes(1), "+", "A", int32_bytes(1)},
      {23, int32_bytes(1 | 1 << 26), "+", "b", int32_bytes(3 | 1 << 26)},
      {23, int32_bytes(-1), "+", "b", int32_bytes(1)},
      {23, int32_bytes(-2147483647), "-", "ab", int32_bytes(2147483646)},
      {22, "A C" + std::string(23, ' '), "+", "b",
       "ABC" + std::string(23, ' ')},
      {22, "A C" + std::string(23, ' '), "-", "c", "A" + std::string(25, ' ')},
      {22, "zb" + std::string(24, ' '), "+", "a",
       "AB" + std::string(23, ' ') + "Z"},
  };
  for (const auto& c : cases) {
    set(c.number, c.before);
    std::string phrase = c.op + std::to_string(c.number);
    EXPECT_EQ(run({phrase, c.operand}), updated(c.number))
        << phrase << " " << c.operand;
    EXPECT_EQ(field(c.number), c.after) << phrase << " " << c.operand;
  }
}

// Float sums and differences at their edges: the same bytes and the same
// lines from every build, whatever floating-point unit the machine has (or
// none). A not-a-number is the stored one if there is one, else the
// operand, made quiet with its sign and payload; opposite infinities give
// the negative default one.
TEST_F(Commands, FloatSumsAtTheirEdges) {
  const struct {
    std::uint32_t before;
    std::string phrase, operand;
    std::uint32_t after;
    std::string shown;
  } cases[] = {
      {0x40200000, "-15", "-NAN", 0xFFC00000, "-NAN"},
      {0x40200000, "+15", "+NAN", 0x7FC00000, "+NAN"},
      {0x7F800001, "+15", "1", 0x7FC00001, "+NAN"},  // signalling: made quiet
      {0xFF812345, "-15", "5", 0xFFC12345, "-NAN"},
      {0x7FC00005, "+15", "-NAN", 0x7FC00005, "+NAN"},  // the stored one wins
      {0xFFC00007, "-15", "+NAN", 0xFFC00007, "-NAN"},
      {0x7F800000, "+15", "-INF", 0xFFC00000, "-NAN"},
      {0x7F800000, "-15", "+INF", 0xFFC00000, "-NAN"},
      {0xFF800000, "-15", "-INF", 0xFFC00000, "-NAN"},
      {0xFF800000, "+15", "-INF", 0xFF800000, "-INF"},
      {0x80000000, "+15", "-0", 0x80000000, "-0.00"},  // -0 only from two -0
      {0x80000000, "-15", "0", 0x80000000, "-0.00"},
      {0x80000000, "+15", "0", 0x00000000, "0.00"},
      {0x3F800000, "-15", "1", 0x00000000, "0.00"},
      {0x00000001, "+15", "1e-45", 0x00000002, "0.00"},  // subnormals
      {0x00800000, "-15", "1e-45", 0x007FFFFF, "0.00"},
      {0x4B800001, "+15", "1", 0x4B800002, "16777220.00"},  // ties to even
      {0x4B800000, "+15", "1", 0x4B800000, "16777216.00"},
      // The largest finite value and half its last place: a tie, rounded to
      // the even neighbour, an infinity on the way up.
      {0x7F7FFFFF, "+15", "1.01412048018258352e31", 0x7F800000, "+INF"},
      {0x7F7FFFFF, "-15", "1.01412048018258352e31", 0x7F7FFFFE,
       "340282326356119256000000000000000000000.00"},
      {0xFF7FFFFF, "-15", "3.4e38", 0xFF800000, "-INF"},
  };
  for (const auto& c : cases) {
    set(15, int32_bytes(static_cast<std::int32_t>(c.before)));
    EXPECT_EQ(run({c.phrase, c.operand, ":15"}),
              updated(15) + text("0 " + c.shown + "\n"))
        << std::hex << c.before << " " << c.phrase << " " << c.operand;
    EXPECT_EQ(field(15), int32_bytes(static_cast<std::int32_t>(c.after)))
        << std::hex << c.before << " " << c.phrase << " " << c.operand;
  }
}

// Values whose digits divided by ten (or a hundred) give a multiple of
// 2^32: the value text and the value line divide 64-bit integers, where such
// a quotient has a low half of zero.
TEST_F(Commands, FloatsWhoseQuotientIsAMultipleOfTwoToThe32) {
  const struct {
    std::string value, shown;
  } cases[] = {
      {"42949672960", "42949672960.00"},
      {"-42949672960", "-42949672960.00"},
      {"85899345920", "85899345920.00"},
      {"429496729600", "429496729600.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run({"=15", c.value, ":15"}),
              updated(15) + text("0 " + c.shown + "\n"))
        << c.value;
}

TEST_F(Commands, RefusedPhrasesChangeNothing) {
  std::string before = board.read("DATA/USERFILE.DAT");
  for (const std::string phrase :
       {":67", "=100", ":1a", "*1", "+1", "+33", "-56", ":-1", "x", "", "=0"}) {
    // "=0" shows the user number and takes no value: "Y" is then a phrase.
    std::vector<std::string> args{phrase, "Y"};
    std::string out = run(args);
    EXPECT_EQ(last.status, 1) << phrase;
    EXPECT_EQ(out, text(phrase == "=0" ? "0 2\n" : "") + SYNTAX_LINE) << phrase;
    EXPECT_EQ(last.err, "");
  }
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
}

TEST_F(Commands, AValuePhraseWithoutItsValue) {
  for (const std::string phrase : {"=1", "+15", "-23"}) {
    std::string before = board.read("DATA/USERFILE.DAT");
    EXPECT_EQ(run({":0", phrase}), text("0 2\n") + SYNTAX_LINE);
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  }
}

TEST_F(Commands, AFailureKeepsWhatCameBefore) {
  EXPECT_EQ(run({"=10", "7", ":10", "=1", "Kept", ":99", "=12", "9"}),
            updated(10) + text("0 7\n") + updated(1) + SYNTAX_LINE);
  EXPECT_EQ(field(10), int16_bytes(7));
  EXPECT_EQ(field(1), text_bytes("Kept", 40));
  EXPECT_NE(field(12), int32_bytes(9));
}

TEST_F(Commands, FieldsOutsideTheFileAreRefusedAndNothingIsWritten) {
  std::string before = board.read("DATA/USERFILE.DAT");
  for (const std::string uid : {"0", "40000"}) {
    for (const std::vector<std::string>& phrase :
         {std::vector<std::string>{":1"}, {"=1", "x"}, {"+18", "1"}}) {
      std::vector<std::string> args{uid};
      args.insert(args.end(), phrase.begin(), phrase.end());
      Result r = board.run(args);
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, IO_LINE);
      EXPECT_EQ(r.err, IO_MESSAGE);
    }
  }
  // A user in the index whose record lies beyond the end, or a file that
  // ends inside the record.
  board.write("DATA/USERFILE.DAT", before.substr(0, 2 * 1048 + 400));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"3", ":50"},
        {"3", "=50", "x"},
        {"3", "=34", "1"},  // field 34 begins at 400: its byte is missing
        {"3", "+50", "1"}}) {
    Result r = board.run(args);
    EXPECT_EQ(r.status, 3) << args[1];
    EXPECT_EQ(r.out, IO_LINE);
  }
  EXPECT_EQ(board.run({"3", "=33", "5", ":33"}).out,
            updated(33) + text("0 5\n"));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT").size(), 2u * 1048 + 400);
}

}  // namespace
}  // namespace kelpie::testing
