// The DOS manual's batch lines as it prints them (manual_batch.h), run by
// DOSBox's own shell, COMMAND.COM on drive Z:, with KELPIE.EXE on the PATH:
// the door hook on a board of hostile callers, the V.BAT line on number
// fields and on texts that a shell would run, and what the manual says of
// DOSBox's shell beside FreeCOM's. The same lines under FreeCOM are
// tests/freedos/manual_test.cc's. The board's root is drive D: and the
// current folder.
//
// A batch file that CALLs another one runs in a shell started with /INIT,
// and ends with EXIT: DOSBox's COMMAND /C ends at the end of the first
// batch file that it CALLs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"
#include "manual_batch.h"

namespace kelpie::testing {
namespace {

Result shell(const TempBoard& board, const std::vector<std::string>& args) {
  return board.run(args, {.argv0 = "Z:\\COMMAND.COM", .env = {"PATH=C:\\"}});
}

// The board starts the door with each user's number in turn, as a board
// starts a door through its shell: only that user's credits change, and
// nothing the callers typed is run (no file is made or emptied, EVIL.BAT
// never runs). Started without a number, the door changes nothing and
// logs the failure.
TEST(DosDoorHook, OnlyTheCallersOwnRecordChanges) {
  KELPIE_DOS_ONLY("the DOS manual's door hook in DOSBox's shell");
  TempBoard board;
  make_door_board(board);
  board.write("CREDITS.BAT", batch_file(manual_block("REM CREDITS.BAT")));
  const std::string index = board.read("DATA/USERFILE.IDX");
  // The shell opens the door's log for its IF line, so DOOR.LOG is there,
  // empty, from the first run on.
  const std::vector<std::string> root = with(board.entries(), {"DOOR.LOG"}),
                                 data = board.entries("DATA");
  std::string expected = board.read("DATA/USERFILE.DAT");
  for (int user = 1; user <= door_board_users(); ++user) {
    SCOPED_TRACE("the door started for user " + std::to_string(user));
    Result r = shell(board, {"/C", "CREDITS.BAT", std::to_string(user)});
    ASSERT_FALSE(r.timed_out);
    board::set_field_bytes(expected, user, 15, float_bytes(10.0f));
    EXPECT_TRUE(data_is(board, expected, "the board with the door's credits"));
    EXPECT_EQ(board.read("DATA/USERFILE.IDX"), index);
    EXPECT_EQ(board.entries(), root);
    EXPECT_EQ(board.entries("DATA"), data);
  }
  EXPECT_EQ(board.read("DOOR.LOG"), "");
  Result r = shell(board, {"/C", "CREDITS.BAT"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_TRUE(data_is(board, expected, "the board with the door's credits"));
  EXPECT_EQ(board.entries(), root);
  EXPECT_NE(board.read("DOOR.LOG").find("KELPIE failed"), std::string::npos);
}

// The manual's V.BAT lines, with the field they show, and one more line
// that keeps VALUE in VALUE.TXT: a number field's or field 23's value
// reaches VALUE, and nothing else happens; a text field's value is run as
// a command line, so a name A>B makes a file B and a city
// Keelton>DATA\USERFILE.IDX empties the index, which is why the manual
// offers the form for numbers alone. (DOSBox's shell runs no pipe, so the
// "|" of a text shows under FreeCOM only.)
TEST(DosVBat, TheManualsFormHoldsForNumbersAndNotForTexts) {
  KELPIE_DOS_ONLY("the DOS manual's V.BAT lines in DOSBox's shell");
  TempBoard board;
  make_v_bat_board(board);
  const std::string data = board.read("DATA/USERFILE.DAT"),
                    index = board.read("DATA/USERFILE.IDX");
  const std::vector<std::string> root =
      with(board.entries(), {"RUN.BAT", "V.BAT", "VALUE.TXT"});
  auto value_of = [&](int field) {
    board.write("RUN.BAT",
                batch_file(v_bat_lines(field, "VALUE.TXT", {"EXIT"})));
    Result r = shell(board, {"/INIT", "RUN.BAT"});
    EXPECT_FALSE(r.timed_out);
    return board.read("VALUE.TXT");
  };
  for (const VBatCase& c : V_BAT_NUMBERS) {
    SCOPED_TRACE("field " + std::to_string(c.field));
    EXPECT_EQ(value_of(c.field), "[" + c.value + "]\r\n");
    EXPECT_EQ(board.entries(), root);
    EXPECT_TRUE(data_is(board, data, "the board before"));
    EXPECT_EQ(board.read("DATA/USERFILE.IDX"), index);
  }
  // Texts: what the manual warns of.
  EXPECT_EQ(value_of(1), "[A]\r\n");
  EXPECT_EQ(board.entries(), with(root, {"B"}));
  value_of(3);
  EXPECT_EQ(board.read("DATA/USERFILE.IDX"), "");
  EXPECT_TRUE(data_is(board, data, "the board before"));
}

// DOSBox's shell, unlike FreeCOM, reads a single quote as an ordinary
// character, so the manual's line with one redirects its output; and it
// drops a blank after the value of SET, so that a set asked for with
// SET KELPIE_USERS=* and a blank runs.
TEST(DosShell, ASingleQuoteAndABlankAfterASetValue) {
  KELPIE_DOS_ONLY("DOSBox's shell");
  TempBoard board;
  board.make_standard(5);
  board.make_dir("OUT");
  std::vector<std::string> lines = {"@ECHO OFF"};
  for (const std::string& line :
       replaced(manual_block("KELPIE 5 =34 ' #"), "C:\\", "D:\\"))
    lines.push_back(line);
  lines.push_back("KELPIE 5 =1 O'Brien > D:\\OUT\\NAME.TXT");
  lines.push_back("SET KELPIE_USERS=* ");
  lines.push_back("KELPIE * :0 > D:\\OUT\\SET.TXT");
  lines.push_back("SET KELPIE_USERS=");
  board.write("QUOTE.BAT", batch_file(lines));
  Result r = shell(board, {"/C", "QUOTE.BAT"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(board.read("OUT/O45.TXT"), updated(34) + SYNTAX_LINE);
  EXPECT_EQ(board.field(5, 34), std::string(1, '\0'));
  EXPECT_EQ(board.read("OUT/NAME.TXT"), updated(1));
  EXPECT_EQ(board.field(5, 1), text_bytes("O'Brien", 40));
  EXPECT_EQ(board.read("OUT/SET.TXT"), text("0 1\n0 2\n0 3\n0 4\n0 5\n"));
}

}  // namespace
}  // namespace kelpie::testing
