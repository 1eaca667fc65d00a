// The board that the tests over the in-memory DOS (fake_dos.h) start from,
// built by the tests' own board builder (board_bytes.h): two users, Ann and
// Bob, in C:\BBS, the current directory. And the int 21h functions and the
// sharing modes that those tests look for among the calls the program made.

#ifndef KELPIE_TESTS_FAKE_DOS_BOARD_H_
#define KELPIE_TESTS_FAKE_DOS_BOARD_H_

#include <cstdint>
#include <string>

#include "board_bytes.h"
#include "fake_dos.h"

namespace kelpie::testing {

namespace dos_calls {

constexpr std::uint8_t OPEN = 0x3D, CREATE = 0x3C, CREATE_NEW = 0x5B,
                       FIND_FIRST = 0x4E, LOCK = 0x5C, READ = 0x3F,
                       WRITE = 0x40, DELETE = 0x41, GET_TIME = 0x2C,
                       CLOSE = 0x3E, DUPLICATE = 0x45, RENAME = 0x56,
                       COMMIT = 0x68, DISK_RESET = 0x0D;
constexpr std::uint8_t DENY_WRITE = 2, DENY_NONE = 4;

}  // namespace dos_calls

// C:\BBS\SYSPATHS.CFG naming C:\BBS\DATA, and there USERFILE.IDX and
// USERFILE.DAT of Ann (user 1) and Bob (user 2). Zero bytes around the
// names, where a board of the DOS era may hold them.
inline void add_board(FakeDos& dos) {
  dos.add_file("C:\\BBS\\SYSPATHS.CFG",
               board::config_bytes("C:\\BBS\\DATA",
                                   board::CONFIG_DIR_AT + board::CONFIG_DIR,
                                   '\0', '\0'));
  dos.add_file("C:\\BBS\\DATA\\USERFILE.IDX",
               board::index_bytes({"Ann", "Bob"}, '\0', '\0'));
  std::string users(2 * board::USER_RECORD, '\0');
  board::set_field_bytes(users, 1, 1, "Ann");
  board::set_field_bytes(users, 2, 1, "Bob");
  dos.add_file("C:\\BBS\\DATA\\USERFILE.DAT", users);
  dos.set_current_dir('C', "\\BBS");
}

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAKE_DOS_BOARD_H_
