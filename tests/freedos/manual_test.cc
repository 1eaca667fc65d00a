// The DOS manual's batch lines as it prints them (manual_batch.h), run by
// FreeCOM, the FreeDOS shell, in QEMU (freedos_runner.h): the door hook on
// a board of hostile callers, the line with a typed name that the manual
// warns of, the V.BAT line on number fields and on texts that a shell
// would run, and FreeCOM's single quote. Each test is one boot, checked on
// the host afterwards; KELPIE.EXE is A:\KELPIE.EXE, found on the PATH as
// the manual's lines name it, and the board's root is C:\, the current
// folder. (tests/dos_batch_test.cc runs the same lines in DOSBox.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_fixture.h"
#include "freedos_runner.h"
#include "manual_batch.h"

namespace kelpie::testing {
namespace {

const char PATH_LINE[] = "SET PATH=A:\\;A:\\FDOS";

// The board starts the door with each user's number in turn (CALL from its
// own batch file): each user's credits change once, by ten, and nothing
// else does; nothing that the callers typed is run (no file is made or
// emptied, EVIL.BAT never runs). Started without a number, the door
// changes nothing and logs the failure.
TEST(FreeDosDoorHook, OnlyTheCallersOwnRecordChanges) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  make_door_board(board);
  board.write("CREDITS.BAT", batch_file(manual_block("REM CREDITS.BAT")));
  const std::string index = board.read("DATA/USERFILE.IDX");
  const std::vector<std::string> root = with(board.entries(), {"DOOR.LOG"}),
                                 data = board.entries("DATA");
  std::string expected = board.read("DATA/USERFILE.DAT");
  FreeDos dos(board);
  dos.line(PATH_LINE);
  for (int user = 1; user <= door_board_users(); ++user) {
    dos.line("CALL CREDITS.BAT " + std::to_string(user));
    board::set_field_bytes(expected, user, 15, float_bytes(10.0f));
  }
  dos.line("CALL CREDITS.BAT");
  BOOT(dos);

  EXPECT_TRUE(data_is(board, expected, "the board with the door's credits"));
  EXPECT_EQ(board.read("DATA/USERFILE.IDX"), index);
  EXPECT_EQ(board.entries(), root);
  EXPECT_EQ(board.entries("DATA"), data);
  // One line, of the run without a number.
  const std::string log = board.read("DOOR.LOG");
  EXPECT_NE(log.find("KELPIE failed"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// What the manual says of a batch line that expands a typed name,
// KELPIE "%TARGET%" +15 10, is what FreeCOM does: the name's phrases run,
// another user's password changes, a pipe starts the caller's program, and
// a name of digits is a user number. (Each line is a batch file of its
// own, since a pipe into a batch file ends the batch file it stands in.)
TEST(FreeDosDoorHook, ATypedNameInABatchLineRunsAsCommands) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  make_door_board(board);
  board.write("TYPED.BAT", batch_file({"KELPIE \"%TARGET%\" +15 10 > NUL"}));
  FreeDos dos(board);
  dos.line(PATH_LINE);
  for (const char* target :
       {"Ada Quill\" =15 \"99999", "Basil Thorne\" =2 \"newpass", "\"|EVIL \"",
        "1"}) {
    dos.line(std::string("SET TARGET=") + target);
    dos.line("CALL TYPED.BAT");
  }
  dos.line("SET TARGET=");
  BOOT(dos);

  EXPECT_EQ(board.field(3, 15), float_bytes(100009.0f));
  EXPECT_EQ(board.field(2, 2), text_bytes("newpass", 40));
  EXPECT_TRUE(board.exists(EVIL_RAN));
  EXPECT_EQ(board.field(1, 15), float_bytes(10.0f));
}

// The manual's V.BAT lines, with the field they show, and one more line
// that keeps VALUE in a file of drive A:: a number field's or field 23's
// value reaches VALUE, and nothing else happens; a text field's value is
// run as a command line, so a name A>B makes a file B, a text x|EVIL y
// starts EVIL.BAT, and a city Keelton>DATA\USERFILE.IDX empties the index,
// which is why the manual offers the form for numbers alone.
TEST(FreeDosVBat, TheManualsFormHoldsForNumbersAndNotForTexts) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  make_v_bat_board(board);
  const std::string data = board.read("DATA/USERFILE.DAT");
  std::vector<std::string> made = {"V.BAT"};
  FreeDos dos(board);
  dos.line(PATH_LINE);
  auto run_for = [&](int field) {
    const std::string n = std::to_string(field);
    board.write("RUN" + n + ".BAT",
                batch_file(v_bat_lines(field, "A:\\V" + n + ".TXT", {})));
    made.push_back("RUN" + n + ".BAT");
    dos.line("SET VALUE=");
    dos.line("CALL RUN" + n + ".BAT");
  };
  for (const VBatCase& c : V_BAT_NUMBERS) run_for(c.field);
  run_for(1);
  run_for(4);
  run_for(3);  // last: it empties the index
  BOOT(dos);

  for (const VBatCase& c : V_BAT_NUMBERS)
    EXPECT_EQ(dos.file_a("V" + std::to_string(c.field) + ".TXT"),
              "[" + c.value + "]\r\n")
        << "field " << c.field;
  // Texts: what the manual warns of.
  EXPECT_EQ(dos.file_a("V1.TXT"), "[A]\r\n");
  EXPECT_EQ(board.read(EVIL_RAN).rfind("ran y", 0), 0u);
  EXPECT_EQ(board.read("DATA/USERFILE.IDX"), "");
  EXPECT_EQ(board.entries(), with(made, {"0.BAT", "B", "DATA", "EVIL.BAT",
                                         EVIL_RAN, "SYSPATHS.CFG"}));
  EXPECT_TRUE(data_is(board, data, "the board before"));
}

// FreeCOM reads a single quote as a quote when it looks for its own > < and
// |: the manual's line with one passes its redirection to KELPIE.EXE as
// arguments (field 34 is set, "#" is a syntax error, no file is made), and
// so does a name with one; in double quotes a single quote is an ordinary
// character. FreeCOM also drops a blank after the value of SET, so that a
// set asked for with SET KELPIE_USERS=* and a blank runs.
TEST(FreeComQuote, ASingleQuoteHidesARedirection) {
  KELPIE_NEEDS_FREEDOS();
  TempBoard board;
  board.make_standard(5);
  board.make_dir("OUT");
  const std::vector<std::string> printed = manual_block("KELPIE 5 =34 ' #");
  ASSERT_EQ(printed.size(), 1u);
  FreeDos dos(board);
  dos.line(PATH_LINE);
  dos.line(printed[0]);
  dos.record_errorlevel("QUOTE");
  dos.line("KELPIE 5 =1 O'Brien > C:\\OUT\\NAME.TXT");
  dos.record_errorlevel("NAME");
  dos.line("KELPIE 4 =1 \"O'Brien\" > C:\\OUT\\QUOTED.TXT");
  dos.line("SET KELPIE_USERS=* ");
  dos.line("KELPIE * :0 > C:\\OUT\\SET.TXT");
  dos.line("SET KELPIE_USERS=");
  BOOT(dos);

  EXPECT_EQ(dos.errorlevel("QUOTE"), 1);
  EXPECT_EQ(board.field(5, 34), std::string(1, '\0'));
  EXPECT_EQ(dos.errorlevel("NAME"), 1);
  EXPECT_EQ(board.field(5, 1), text_bytes("O'Brien", 40));
  EXPECT_EQ(board.read("OUT/QUOTED.TXT"), updated(1));
  EXPECT_EQ(board.field(4, 1), text_bytes("O'Brien", 40));
  EXPECT_EQ(board.read("OUT/SET.TXT"), text("0 1\n0 2\n0 3\n0 4\n0 5\n"));
  EXPECT_EQ(board.entries("OUT"),
            (std::vector<std::string>{"QUOTED.TXT", "SET.TXT"}));
}

}  // namespace
}  // namespace kelpie::testing
