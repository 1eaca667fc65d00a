// Test support: what a person at a terminal sees of the bytes that reached
// it, as screens of text. Under Wine a program whose standard streams are a
// Unix terminal gets a console, and what it writes there does not reach the
// terminal as it wrote it: Wine's console host keeps the console's screen
// and draws each change on the terminal with control sequences of its own,
// hiding the cursor while it draws ("ESC [?25l" ... "ESC [?25h"). A test of
// what such a program shows compares the screens that the terminal showed,
// not the bytes.

#ifndef KELPIE_TESTS_CONSOLE_SCREEN_H_
#define KELPIE_TESTS_CONSOLE_SCREEN_H_

#include <string>
#include <vector>

namespace kelpie::testing {

// The screens that bytes written to a terminal left. A screen is its lines
// from the top, each without its trailing blanks, joined by "\n", without
// the empty lines at its end: "" is a blank screen.
struct Screens {
  // The screen each time the cursor showed again after it was hidden: once
  // for each change that Wine's console host drew.
  std::vector<std::string> drawn;
  std::string last;  // the screen after the last byte
  // Empty when every byte was understood; else what was not, and where.
  std::string unknown;
};

// Reads `bytes` as a terminal would, from a blank screen with the cursor at
// its top left: printable bytes, carriage return, line feed and backspace,
// and the control sequences Wine's console host draws with (cursor
// position and moves, erasing in the line and the screen, the cursor shown
// and hidden, attributes and the window's title, which change no text).
// A line is as long as what is written on it: the terminal's width is not
// modelled, since the console host breaks its long lines itself.
Screens read_screens(const std::string& bytes);

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_CONSOLE_SCREEN_H_
