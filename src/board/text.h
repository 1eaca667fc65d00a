// Helpers on zero-terminated texts, shared by the user lookup and the
// field commands.

#ifndef KELPIE_BOARD_TEXT_H_
#define KELPIE_BOARD_TEXT_H_

namespace kelpie {

// Replaces "A" to "Z" by "a" to "z", in place, up to the terminating zero.
void to_lower_ascii(char* text);

// Walking back from the terminating zero, replaces every byte below 33 as a
// signed 8-bit number (controls, the space, bytes 128 to 255) by a zero byte,
// and stops at the first byte from "!" to code 127 or at the start.
void trim_right(char* text);

}  // namespace kelpie

#endif  // KELPIE_BOARD_TEXT_H_
