// The command line's shape, the usage screen, the output options and the
// result codes, seen from outside.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

// The name goes in byte for byte, so one that ends in backspaces checks the raw output, not what a
// console shows. On a console the four backspaces after PROG.EXE take the cursor back to the dot,
// and the text that follows overwrites the extension.
std::string usage(const std::string& name) {
  return text(
      "KELPIE version " KELPIE_VERSION
      "\n"
      "\n"
      "USAGE:  " +
      name +
      " [UID] {/<filename>} [command1] {command2 command 3 ...}\n"
      "\n"
      "  UID       represents a user identifier (see documentation for "
      "valid UIDs)\n"
      "  filename  represents the output file (optional: default is the "
      "console)\n"
      "  command#  represents a command phrase, which breaks down as one "
      "of:\n"
      "\n"
      "        :<field>          to display the field to the output device\n"
      "        =<field> <value>  to set field <field> to the value <value>\n"
      "        +<field> <value>  to add <value> to <field> (see "
      "documentation)\n"
      "        -<field> <value>  to subtract <value> from <field> (see "
      "documentation)\n"
      "\n"
      "WARNING: this utility is quite powerful and very dangerous if used "
      "improperly.\n"
      "To safeguard your system from possible damage, READ THE DOCS BEFORE "
      "USING!!\n"
      "\n");
}

// The name the usage screen shows for the program under test started in
// the ordinary way: on Windows and DOS its own file's name in capitals, as
// DOS gave it, whose extension the backspaces hide.
std::string own_name() {
  // Four backspaces match the four characters of ".EXE".
  return dos_rules() ? "KELPIE.EXE\b\b\b\b" : "kelpie";
}

// "-?" or DOS's own "/?" first asks for the usage screen, whatever follows.
TEST(Usage, TooFewArgumentsOrAQuestionMarkFirst) {
  TempBoard board;  // empty: the board's files are not even looked for
  const std::vector<std::vector<std::string>> lines = {
      {},           {"12"},
      {"-?", "X"},  {"-?", ":1", ":2"},
      {"/?", ":1"}, {"/?", "/X", ":1"}};
  for (const auto& args : lines) {
    Result r = board.run(args);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage(own_name()));
  }
  EXPECT_TRUE(board.entries().empty());
}

TEST(Usage, TheBaseNameAndTheBackspacesForAnExtension) {
  KELPIE_POSIX_ONLY("the name comes from argv[0] as the caller gave it");
  TempBoard board;
  // Slash and backslash both end the folder part, so a DOS path is cut down even here. The .EXE
  // and .COM names gain four backspaces, while a.b stays bare.
  struct Case {
    std::string argv0, shown;
  } cases[] = {
      {"kelpie", "kelpie"},
      {"/usr/local/bin/kelpie", "kelpie"},
      {"C:\\TOOLS\\PROG.EXE", "PROG.EXE\b\b\b\b"},
      {"tools/KELPIE.COM", "KELPIE.COM\b\b\b\b"},
      {"a.b", "a.b"},
  };
  for (const Case& c : cases) {
    // A single argument is too few, which makes the run print the screen with the name in it.
    Result r = board.run({"1"}, {.argv0 = c.argv0});
    EXPECT_EQ(r.err, usage(c.shown)) << c.argv0;
  }
}

TEST(Finish, SuccessWritesTheBannerOnStandardError) {
  TempBoard board;
  board.make_standard();
  // Three spellings give the same line for user 3: field 0 by number, a phrase without a number,
  // and a set phrase that ends the command line and so has no value.
  Result r = board.run({"3", ":0", ":", "=0"});
  EXPECT_EQ(r.out, text("0 3\n0 3\n0 3\n"));
  EXPECT_EQ(r.err, BANNER);
  EXPECT_EQ(r.status, 0);
}

TEST(OutputFile, TakesTheResultLines) {
  TempBoard board;
  board.make_standard();
  // The slash marks the option and is not part of the path, so the file appears in the board's
  // root folder.
  Result r = board.run({"2", "/OUT.TXT", ":0", ":0"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, BANNER);
  EXPECT_EQ(board.read("OUT.TXT"), text("0 2\n0 2\n"));

  // No phrases: the file is created (or truncated) empty.
  board.write("OUT.TXT", "old text");
  r = board.run({"2", "/OUT.TXT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(board.exists("OUT.TXT"));
  EXPECT_EQ(board.read("OUT.TXT"), "");
}

TEST(OutputFile, FailuresAfterItGoThere) {
  TempBoard board;
  board.make_standard();
  // The output file is opened before the user is looked up, so the failure line lands in it and
  // standard output stays empty.
  Result r = board.run({"NOBODY", "/OUT.TXT", ":1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(board.read("OUT.TXT"), NOT_FOUND_LINE);

  // Field 0 is answered without a record, so its line is already written when field 1 fails, and
  // it must stay ahead of the failure line.
  r = board.run({"0", "/OUT.TXT", ":0", ":1"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(board.read("OUT.TXT"), text("0 0\n") + IO_LINE);
  EXPECT_EQ(r.err, IO_MESSAGE);

  // Field 99 stops the run: the second :0 adds no line. Unlike the failed read above, this failure
  // leaves standard error empty.
  r = board.run({"1", "/OUT.TXT", ":0", ":99", ":0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(board.read("OUT.TXT"), text("0 1\n") + SYNTAX_LINE);
  EXPECT_EQ(r.err, "");
}

TEST(OutputFile, MissingBoardFilesAreReportedBeforeItIsOpened) {
  TempBoard board;
  Result r = board.run({"12", "/OUT.TXT", ":1"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  EXPECT_FALSE(board.exists("OUT.TXT"));
}

TEST(OutputFile, ThatCannotBeCreatedIsCode4OnStandardOutput) {
  TempBoard board;
  board.make_standard();
  board.make_dir("FOLDER");
  // The options are an empty name, an existing folder and a path through a missing folder. An
  // unknown user would give status 2, so status 4 shows that the file is tried first.
  for (const std::string option : {"/", "/FOLDER", "/NO/SUCH/DIR/OUT.TXT"}) {
    Result r = board.run({"NOBODY", option, ":1"});
    EXPECT_EQ(r.status, 4) << option;
    EXPECT_EQ(r.out, NO_FILES_LINE);  // the user was not looked up
    EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  }
}

TEST(OutputFile, InAFolderThatCannotBeWritten) {
  KELPIE_NOT_ON_DOS("no other users than the one");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
  TempBoard board;
  board.make_standard();
  // The other user must be able to read and write the user file, or the run would fail there and
  // not at the locked folder.
  chmod(board.path("DATA/USERFILE.DAT").c_str(), 0666);
  board.make_dir("LOCKED");
  // Mode 0555 lets the folder be entered and listed, but nothing can be created in it.
  chmod(board.path("LOCKED").c_str(), 0555);
  Result r = board.run({"1", "/LOCKED/OUT.TXT", ":0"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(r.err, NO_FILES_MESSAGE);
  EXPECT_TRUE(board.entries("LOCKED").empty());

  // Nor can the temporary file of "." be made in such a folder.
  r = board.run({"1", ".", ":0"}, {.cwd = "LOCKED", .as_nobody = true});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
}

// On one pipe, as a console or a log file sees them, the result lines come
// before what goes to standard error.
TEST(Streams, ResultLinesComeBeforeStandardErrorOnOnePipe) {
  TempBoard board;
  board.make_standard(3);
  // Standard error shares standard output's pipe, so r.out holds both in the order they were
  // written.
  RunOptions one_pipe{.err = Stream::ON_OUT};
  Result ok = board.run({"2", ":0", ":0"}, one_pipe);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, text("0 2\n0 2\n") + BANNER);
  // User 0 has no record: its field cannot be read.
  Result failed = board.run({"0", ":0", ":1"}, one_pipe);
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.out, text("0 0\n") + IO_LINE + IO_MESSAGE);
}

// Far more lines than the output buffer holds are all written, in order.
TEST(Streams, ManyLongLinesAreAllWritten) {
  TempBoard board;
  board.make_standard(3);
  std::string value(128, 'w');
  ASSERT_EQ(board.run({"3", "=66", value}).status, 0);
  std::vector<std::string> args{"3"};
  std::string want;
  // Each line has at least 131 bytes ("0 ", 128 letters and the line end), so 40 of them make over
  // 5000. The phrases alone take 160 bytes of command line, more than the 126 of a DOS command
  // tail.
  for (int i = 0; i < 40; ++i) {
    args.push_back(":66");
    want += text("0 " + value + "\n");
  }
  for (const std::string option : {"", "/OUT.TXT"}) {
    std::vector<std::string> run_args = args;
    // The output option has to stand between the user and the first phrase.
    if (!option.empty()) run_args.insert(run_args.begin() + 1, option);
    Result r = board.run(run_args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(option.empty() ? r.out : board.read("OUT.TXT"), want) << option;
  }
}

}  // namespace
}  // namespace kelpie::testing
