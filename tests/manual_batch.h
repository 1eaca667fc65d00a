// Test support: the DOS manual's own batch lines, read from doc/KELPIE.TXT
// (the build passes its path as KELPIE_DOS_MANUAL), and the board of
// hostile callers that they are tried on, inside DOSBox
// (tests/dos_batch_test.cc) and under FreeDOS (tests/freedos/).
//
// The tests run what the manual prints, so that the lines a sysop copies
// are the lines tested: a block of the manual is found by one of its lines
// and taken whole, from the empty line before it to the empty line after
// it, without its indentation.

#ifndef KELPIE_TESTS_MANUAL_BATCH_H_
#define KELPIE_TESTS_MANUAL_BATCH_H_

#include <string>
#include <vector>

#include "board_fixture.h"

namespace kelpie::testing {

// The printed block of the DOS manual that holds a line beginning with
// `line` (after its indentation); a test fails when there is none.
std::vector<std::string> manual_block(const std::string& line);

// `lines` with every `from` in them replaced by `to`.
std::vector<std::string> replaced(std::vector<std::string> lines,
                                  const std::string& from,
                                  const std::string& to);

// The lines as a DOS batch file: each ends in CR LF.
std::string batch_file(const std::vector<std::string>& lines);

// A folder's names with `more` added, in the order that TempBoard::entries
// lists them.
std::vector<std::string> with(std::vector<std::string> names,
                              const std::vector<std::string>& more);

// What a caller typed as his name and as his city. Each text breaks out of
// a batch line that expands it in double quotes ("%TARGET%"), or out of a
// result line that a batch file runs (V.BAT): phrases of its own, another
// user's name, a pipe into EVIL (a batch file of the board, which leaves
// RAN.TXT behind when it runs), redirections, a user number, the shell's
// separators , ; and =, the set's "*", and the whole width of the field.
struct Caller {
  std::string name, city;
};
const std::vector<Caller>& hostile_callers();

// The users of the door board: 1 to 3 are "Sysop", "Basil Thorne" and "Ada
// Quill", then one user for each hostile caller, whose index name and field
// 1 are his name and field 3 his city. Every user's credits (field 15) are
// 0.00 and his password (field 2) "secret".
inline constexpr int FIRST_HOSTILE_CALLER = 4;
int door_board_users();

// SYSPATHS.CFG naming DATA, the door board's users, and EVIL.BAT at the
// board's root.
void make_door_board(const TempBoard& board);

// The name of the file that EVIL.BAT leaves in the current folder.
inline constexpr char EVIL_RAN[] = "RAN.TXT";

// The V.BAT board: SYSPATHS.CFG naming DATA, users 1 to 3, 0.BAT as the
// manual prints it, and EVIL.BAT. User 2's number fields and field 23 hold
// the values of V_BAT_NUMBERS; his texts are what a shell runs: field 1
// "A>B", field 3 "Keelton>DATA\USERFILE.IDX", field 4 "x|EVIL y".
void make_v_bat_board(const TempBoard& board);

// A field of user 2 and the value that the V.BAT lines give VALUE.
struct VBatCase {
  int field;
  std::string value;
};
extern const std::vector<VBatCase> V_BAT_NUMBERS;

// A batch file: the manual's V.BAT lines, showing `field` of user 2 where
// the manual shows field 18, then a line that writes VALUE in brackets to
// the file `value_file`, the label that the manual's lines go to on a
// failure, and the lines `after`.
std::vector<std::string> v_bat_lines(int field, const std::string& value_file,
                                     const std::vector<std::string>& after);

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_MANUAL_BATCH_H_
