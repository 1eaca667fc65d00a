// The bytes of a board, for every level of the tests: SYSPATHS.CFG,
// USERFILE.IDX and USERFILE.DAT as the manual page describes them, and the
// fields of a user record by the manual page's table (doc/kelpie.1), written
// out here on their own. Nothing here reads the program's constants, so a
// test that builds or checks a board with it checks the program against the
// file formats, not against itself.

#ifndef KELPIE_TESTS_BOARD_BYTES_H_
#define KELPIE_TESTS_BOARD_BYTES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kelpie::testing {

// Little-endian stored forms, for setting and checking fields.
std::string int16_bytes(int value);
std::string int32_bytes(long long value);
std::string float_bytes(float value);  // IEEE 754 single precision
std::string text_bytes(const std::string& text, int width);  // zero-filled
// The values of stored forms: the first 2 or 4 bytes of `bytes`, signed.
int int16_value(const std::string& bytes);
long long int32_value(const std::string& bytes);

namespace board {

// SYSPATHS.CFG: the data directory is bytes 80 to 119, blank-padded.
inline constexpr std::size_t CONFIG_SIZE = 160;
inline constexpr std::size_t CONFIG_DIR_AT = 80;
inline constexpr std::size_t CONFIG_DIR = 40;
// USERFILE.IDX: 82-byte records, the name in bytes 40 to 79, blank-padded.
inline constexpr std::size_t INDEX_RECORD = 82;
inline constexpr std::size_t INDEX_NAME_AT = 40;
inline constexpr std::size_t INDEX_NAME = 40;
// USERFILE.DAT: one 1048-byte record a user, user 1 first.
inline constexpr std::size_t USER_RECORD = 1048;
inline constexpr int FIELD_COUNT = 66;

enum class Kind { TEXT, INT16, INT32, FLOAT, BYTE };

// One row of the manual page's field table.
struct Field {
  int offset;
  int width;
  Kind kind;
  bool adds;  // whether + and - are allowed
};

// Field `number`, 1 to 66.
const Field& field(int number);
// Where field `number` of user `user` (from 1) begins in USERFILE.DAT.
std::size_t field_pos(int user, int number);

// SYSPATHS.CFG naming `dir` (cut to 40 bytes or padded with `pad`), `size`
// bytes in all, `fill` elsewhere.
std::string config_bytes(const std::string& dir, std::size_t size = CONFIG_SIZE,
                         char pad = ' ', char fill = ' ');
// USERFILE.IDX with one record per name, each name cut to 40 bytes or
// padded with `pad`, and `fill` in every byte outside the names.
std::string index_bytes(const std::vector<std::string>& names, char pad = ' ',
                        char fill = '\0');
// USERFILE.DAT of `users` records filled with varied bytes, different in
// every record.
std::string data_bytes(std::size_t users);

// The bytes of field `number` of user `user` in `data` (a USERFILE.DAT).
std::string field_bytes(const std::string& data, int user, int number);
// Sets them to `value`, zero-filled or cut to the field's width.
void set_field_bytes(std::string& data, int user, int number,
                     const std::string& value);

}  // namespace board
}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_BOARD_BYTES_H_
