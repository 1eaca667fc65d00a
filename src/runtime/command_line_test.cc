// The DOS command line: the splitting rules, a full tail with and without
// CMDLINE, and the program's path from the environment block.

#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelpie::rt {
namespace {

using Args = std::vector<std::string>;

// A PSP command tail: the length byte, the text, a carriage return.
std::vector<char> tail_of(const std::string& text) {
  std::vector<char> tail(128, 0);
  tail[0] = static_cast<char>(text.size());
  for (std::size_t i = 0; i < text.size() && i < 127; ++i)
    tail[i + 1] = text[i];
  if (text.size() < 127) tail[text.size() + 1] = '\r';
  return tail;
}

// An environment block: its strings, the double zero, a count of one and the
// program's path.
std::string block_of(const Args& strings,
                     const std::string& path = "C:\\BBS\\KELPIE.EXE") {
  std::string block;
  for (const std::string& s : strings) block += s + '\0';
  block += '\0';
  block += std::string("\1\0", 2);
  return block + path + '\0';
}

// The block as the start-up code hands it on, walked once.
Environment environment_of(const std::string& block) {
  EnvironmentLayout layout =
      environment_layout([&](std::size_t i) { return block[i]; }, block.size());
  return {block.data(), layout.size,
          layout.program != 0 ? block.data() + layout.program : nullptr};
}

// Gives back what dos_arguments allocated, which the program keeps to its
// end: the vector, and the one block of texts that argv[1] begins (none
// when there is no argument).
void release(Arguments made) {
  if (made.argc > 1) delete[] made.argv[1];
  delete[] made.argv;
}

Args arguments(const std::vector<char>& tail, const std::string& block) {
  Arguments made = dos_arguments(tail.data(), environment_of(block));
  EXPECT_EQ(made.argv[made.argc], nullptr);
  Args args(made.argv + 1, made.argv + made.argc);
  release(made);
  return args;
}

TEST(DosCommandLine, TheTailIsSplitAsDosCStartUpCodeSplitsIt) {
  struct Case {
    const char* tail;
    Args args;
  };
  const Case cases[] = {
      {"", {}},
      {" 1 :5", {"1", ":5"}},
      {"\t a \t\tb  ", {"a", "b"}},                    // blanks and tabs
      {" \"John Smith\" :5", {"John Smith", ":5"}},    // a quoted part
      {" a\"b c\"d", {"ab cd"}},                       // quotes inside a word
      {" \"say \"\"hi\"\"\"", {"say \"hi\""}},         // "" in a quoted part
      {" \"\" x", {"", "x"}},                          // an empty argument
      {" \"a b", {"a b"}},                             // a quote left open
      {" a\\\\b C:\\BBS\\", {"a\\\\b", "C:\\BBS\\"}},  // literal backslashes
      {" \\\\\"a b\\\\\"", {"\\a b\\"}},  // 2n before a quote: n, it acts
      {" \\\"a b", {"\"a", "b"}},         // 2n+1: n and a literal quote
      {" \\\\\\\"a", {"\\\"a"}},
      {" =NAME \"O'Brien \\\"Bob\\\"\"", {"=NAME", "O'Brien \"Bob\""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(arguments(tail_of(c.tail), block_of({})), c.args) << c.tail;
}

// Whether the first argument held a double quote on the line, whatever the
// quote did: a bare * and a quoted one are the same text, and only this
// tells them apart.
TEST(DosCommandLine, TheFirstArgumentSaysWhetherItHeldAQuote) {
  struct Case {
    const char* tail;
    Args args;
    bool quoted;
  };
  const Case cases[] = {
      {" * +15 10", {"*", "+15", "10"}, false},
      {"\t*\t", {"*"}, false},
      {" \"*\" +15", {"*", "+15"}, true},
      {" \"\"*\"\" +15", {"*", "+15"}, true},  // "%TARGET%" holding "*"
      {" *\"\" :1", {"*", ":1"}, true},        // an empty quoted part
      {" \\\"* :1", {"\"*", ":1"}, true},      // a literal quote
      {" \\* :1", {"\\*", ":1"}, false},
      {" \"a b\"c :1", {"a bc", ":1"}, true},
      {" \"\"", {""}, true},
      {" * \"a b\" \"*\"", {"*", "a b", "*"}, false},  // later ones count not
      {"", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<char> tail = tail_of(c.tail);
    std::string block = block_of({});
    Arguments made = dos_arguments(tail.data(), environment_of(block));
    EXPECT_EQ(Args(made.argv + 1, made.argv + made.argc), c.args) << c.tail;
    EXPECT_EQ(made.first_quoted, c.quoted) << c.tail;
    release(made);
  }
  // A line taken from CMDLINE says it too.
  for (const std::string first : {"*", "\"*\""}) {
    std::string full = " " + first + " ";
    while (full.size() + 3 < 126) full += ":5 ";
    full += std::string(126 - full.size(), 'x');
    std::vector<char> tail = tail_of(full);
    std::string block = block_of({"CMDLINE=KELPIE" + full + " :6"});
    Arguments made = dos_arguments(tail.data(), environment_of(block));
    ASSERT_FALSE(made.cut) << first;
    EXPECT_STREQ(made.argv[1], "*");
    EXPECT_STREQ(made.argv[made.argc - 1], ":6");
    EXPECT_EQ(made.first_quoted, first != "*") << first;
    release(made);
  }
}

TEST(DosCommandLine, TheTailEndsAtItsLengthOrItsCarriageReturn) {
  std::vector<char> tail = tail_of(" 1 :5 :6");
  tail[0] = 5;  // " 1 :5"
  EXPECT_EQ(arguments(tail, block_of({})), (Args{"1", ":5"}));
  tail = tail_of(" 1 :5\r:6 ");
  EXPECT_EQ(arguments(tail, block_of({})), (Args{"1", ":5"}));
}

TEST(DosCommandLine, AFullTailIsTakenFromCmdlineOrRefused) {
  std::string head = " 1 ";
  while (head.size() + 3 < 126) head += ":5 ";
  std::string full = head + std::string(126 - head.size(), 'x');
  ASSERT_EQ(full.size(), 126u);
  std::string longer = full + "yz :6";
  Args tail_args = arguments(tail_of(full), block_of({"CMDLINE=K" + full}));
  ASSERT_EQ(tail_args.front(), "1");
  Args long_args = tail_args;
  long_args.back() += "yz";
  long_args.push_back(":6");

  struct Case {
    const char* what;
    std::string tail;
    Args env;
    Args args;  // none: the line may have been cut, and is refused
  };
  const Case cases[] = {
      {"the whole line", full, {"CMDLINE=KELPIE" + longer}, long_args},
      {"a quoted program name",
       full,
       {"PATH=C:\\", "CMDLINE=\"C:\\MY BBS\\KELPIE.EXE\"" + longer},
       long_args},
      {"a line of exactly the tail's bytes",
       full,
       {"CMDLINE=KELPIE.EXE" + full},
       tail_args},
      {"a line left by the program that started this one",
       full,
       {"CMDLINE=DOOR.EXE 7 8 9"},
       {}},
      {"a line that differs inside the tail's bytes",
       full,
       {"CMDLINE=KELPIE 2" + longer.substr(2)},
       {}},
      {"no CMDLINE", full, {"CMDLINEX=KELPIE" + longer}, {}},
      {"a tail that is not full",
       " 1 :5",
       {"CMDLINE=KELPIE 1 :5 :6"},
       {"1", ":5"}},
  };
  for (const Case& c : cases) {
    std::vector<char> tail = tail_of(c.tail);
    std::string block = block_of(c.env);
    Arguments made = dos_arguments(tail.data(), environment_of(block));
    if (c.args.empty()) {
      EXPECT_TRUE(made.cut) << c.what;
      EXPECT_EQ(made.argc, 0) << c.what;
      EXPECT_EQ(made.argv, nullptr) << c.what;
    } else {
      EXPECT_FALSE(made.cut) << c.what;
      EXPECT_EQ(arguments(tail, block), c.args) << c.what;
      release(made);
    }
  }
  // A length byte above 126 (no shell writes one) counts as full.
  std::vector<char> tail = tail_of(full + "z");
  std::string block = block_of({});
  EXPECT_TRUE(dos_arguments(tail.data(), environment_of(block)).cut);
}

// The start-up code's own copy: a long line is split in CMDLINE's own
// bytes, moved behind the other strings wherever CMDLINE stood, which then
// leave the block, and every other string of it is still found.
TEST(DosCommandLine, ALineFromCmdlineIsSplitInItsOwnBytes) {
  std::string full = " * \"a  b\" c\\\"d e\\\\\"f g\" \"\"";
  while (full.size() < 126) full += " :5";
  std::vector<char> tail = tail_of(full.substr(0, 126));
  // CMDLINE last, with one other string or two; first; between two.
  struct Case {
    const char* after;
    std::size_t cmdline_at;
  } cases[] = {
      {"", 1}, {"PATH=C:\\DOS", 2}, {"PATH=C:\\DOS", 0}, {"PATH=C:\\DOS", 1}};
  for (const auto& [after, cmdline_at] : cases) {
    SCOPED_TRACE(std::string(after) + ", CMDLINE at " +
                 std::to_string(cmdline_at));
    std::vector<std::string> strings = {"KELPIE_USERS=*"};
    if (*after != '\0') strings.push_back(after);
    strings.insert(strings.begin() + static_cast<std::ptrdiff_t>(cmdline_at),
                   "CMDLINE=KELPIE.EXE" + full + " :6");
    std::string block = block_of(strings);
    Environment env = environment_of(block);
    Arguments copied = dos_arguments(tail.data(), env);
    Arguments made = dos_arguments_in_place(tail.data(), &env);
    ASSERT_FALSE(made.cut);
    ASSERT_EQ(made.argc, copied.argc);
    for (int i = 0; i < made.argc; ++i)
      EXPECT_STREQ(made.argv[i], copied.argv[i]) << i;
    EXPECT_STREQ(made.argv[2], "a  b");
    EXPECT_STREQ(made.argv[3], "c\"d");
    EXPECT_STREQ(made.argv[made.argc - 1], ":6");
    // The texts lie in the block's own bytes, now outside it.
    EXPECT_GE(made.argv[1], block.data() + env.size);
    EXPECT_LT(made.argv[1], block.data() + block.size());
    EXPECT_EQ(env_value(env.block, env.size, "CMDLINE"), nullptr);
    EXPECT_STREQ(env_value(env.block, env.size, "KELPIE_USERS"), "*");
    if (*after != '\0') {
      EXPECT_STREQ(env_value(env.block, env.size, "PATH"), "C:\\DOS");
    }
    release(copied);
    delete[] made.argv;
  }
}

TEST(DosCommandLine, TheProgramPathComesFromTheBlocksTail) {
  std::vector<char> tail = tail_of(" -?");
  Arguments made = dos_arguments(tail.data(), Environment{});
  EXPECT_STREQ(made.argv[0], "");
  EXPECT_STREQ(made.argv[1], "-?");
  release(made);

  struct Case {
    std::string block;
    const char* path;
  };
  std::string named = block_of({"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"});
  const Case cases[] = {
      {named, "C:\\BBS\\KELPIE.EXE"},
      {std::string("\0\1\0A:\\KELPIE.EXE\0", 17), "A:\\KELPIE.EXE"},  // empty
      {std::string("X=1\0\0\0\0C:\\K.EXE\0", 16), ""},  // a count of zero
      {named.substr(0, named.size() - 1), ""},          // the path cut short
      {std::string("X=1\0\0\1", 6), ""},                // the count cut short
      {std::string("X=1", 3), ""},                      // the strings cut short
  };
  for (const Case& c : cases) {
    made = dos_arguments(tail.data(), environment_of(c.block));
    EXPECT_STREQ(made.argv[0], c.path) << c.path;
    release(made);
  }
}

// The start-up code walks DOS's block in place, within its memory block,
// and copies only what the walk found.
TEST(DosEnvironment, OneWalkFindsTheBlocksEndAndTheProgramsName) {
  struct Case {
    const char* what;
    std::string memory;  // the block, then what lies after it
    std::size_t size, program;
  };
  const std::string tail("\1\0C:\\K.EXE\0", 11);
  const Case cases[] = {
      {"strings and a name", std::string("A=1\0BB=2\0\0", 10) + tail + "junk",
       21, 12},
      {"no strings", '\0' + tail + "junk", 12, 3},
      {"a count of zero", std::string("A=1\0\0\0\0C:\\K.EXE\0", 16), 5, 0},
      {"an empty name", std::string("\0\1\0\0junk", 8), 4, 3},
      {"the name cut short", std::string("\0\1\0C:\\K", 7), 7, 0},
      {"the count cut short", std::string("A=1\0\0\1", 6), 5, 0},
      {"the strings cut short", "A=1", 3, 0},
      {"nothing", "", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string& memory = c.memory;
    EnvironmentLayout layout = environment_layout(
        [&](std::size_t i) { return memory.at(i); }, memory.size());
    EXPECT_EQ(layout.size, c.size) << c.what;
    EXPECT_EQ(layout.program, c.program) << c.what;
  }
}

TEST(DosEnvironment, ValuesAreFoundByTheirWholeName) {
  std::string block =
      block_of({"PATHX=no", "PATH=C:\\DOS;C:\\BBS", "EMPTY=", "KELPIE"});
  const char* at = block.data();
  EXPECT_STREQ(env_value(at, block.size(), "PATH"), "C:\\DOS;C:\\BBS");
  EXPECT_STREQ(env_value(at, block.size(), "EMPTY"), "");
  EXPECT_EQ(env_value(at, block.size(), "PAT"), nullptr);
  EXPECT_EQ(env_value(at, block.size(), "KELPIE"), nullptr);
  EXPECT_EQ(env_value(at, block.size(), "C:\\BBS\\KELPIE.EXE"), nullptr);
  std::string cut = "PATH=C:\\DOS";  // no zero before the block's end
  EXPECT_EQ(env_value(cut.data(), cut.size(), "PATH"), nullptr);
}

}  // namespace
}  // namespace kelpie::rt
