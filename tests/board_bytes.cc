#include "board_bytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace kelpie::testing {
namespace {

std::string little_endian(std::uint32_t value, int bytes) {
  std::string b;
  for (int i = 0; i < bytes; ++i)
    b += static_cast<char>((value >> (8 * i)) & 0xFF);
  return b;
}

std::uint32_t unsigned_value(const std::string& bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 |
            static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(i)));
  return value;
}

}  // namespace

std::string int16_bytes(int value) {
  return little_endian(static_cast<std::uint32_t>(value) & 0xFFFF, 2);
}

std::string int32_bytes(long long value) {
  return little_endian(static_cast<std::uint32_t>(value), 4);
}

std::string float_bytes(float value) {
  return little_endian(std::bit_cast<std::uint32_t>(value), 4);
}

std::string text_bytes(const std::string& text, int width) {
  std::string b = text.substr(0, static_cast<std::size_t>(width));
  b.resize(static_cast<std::size_t>(width), '\0');
  return b;
}

int int16_value(const std::string& bytes) {
  return static_cast<std::int16_t>(unsigned_value(bytes, 2));
}

long long int32_value(const std::string& bytes) {
  return static_cast<std::int32_t>(unsigned_value(bytes, 4));
}

namespace board {
namespace {

// The manual page's table, field 1 first.
constexpr Field FIELDS[FIELD_COUNT] = {
    {0, 40, Kind::TEXT, false},     // 1
    {40, 40, Kind::TEXT, false},    // 2
    {80, 40, Kind::TEXT, false},    // 3
    {120, 32, Kind::TEXT, false},   // 4
    {152, 3, Kind::TEXT, false},    // 5
    {155, 10, Kind::TEXT, false},   // 6
    {165, 12, Kind::TEXT, false},   // 7
    {177, 12, Kind::TEXT, false},   // 8
    {189, 8, Kind::TEXT, false},    // 9
    {197, 2, Kind::INT16, false},   // 10
    {199, 40, Kind::TEXT, false},   // 11
    {239, 4, Kind::INT32, false},   // 12
    {243, 80, Kind::TEXT, false},   // 13
    {323, 2, Kind::INT16, false},   // 14
    {325, 4, Kind::FLOAT, true},    // 15
    {329, 4, Kind::FLOAT, true},    // 16
    {333, 2, Kind::INT16, false},   // 17
    {335, 2, Kind::INT16, true},    // 18
    {337, 2, Kind::INT16, true},    // 19
    {339, 2, Kind::INT16, true},    // 20
    {341, 2, Kind::INT16, true},    // 21
    {343, 26, Kind::TEXT, true},    // 22
    {369, 4, Kind::INT32, true},    // 23
    {373, 2, Kind::INT16, true},    // 24
    {375, 6, Kind::TEXT, false},    // 25
    {381, 2, Kind::INT16, true},    // 26
    {383, 2, Kind::INT16, true},    // 27
    {385, 4, Kind::INT32, true},    // 28
    {389, 4, Kind::INT32, true},    // 29
    {393, 2, Kind::INT16, true},    // 30
    {395, 2, Kind::INT16, false},   // 31
    {397, 2, Kind::INT16, false},   // 32
    {399, 1, Kind::BYTE, false},    // 33
    {400, 1, Kind::BYTE, false},    // 34
    {401, 1, Kind::BYTE, false},    // 35
    {402, 1, Kind::BYTE, false},    // 36
    {403, 1, Kind::BYTE, false},    // 37
    {404, 1, Kind::BYTE, false},    // 38
    {405, 1, Kind::BYTE, false},    // 39
    {406, 12, Kind::TEXT, false},   // 40
    {418, 12, Kind::TEXT, false},   // 41
    {430, 12, Kind::TEXT, false},   // 42
    {442, 12, Kind::TEXT, false},   // 43
    {454, 12, Kind::TEXT, false},   // 44
    {466, 12, Kind::TEXT, false},   // 45
    {478, 12, Kind::TEXT, false},   // 46
    {490, 12, Kind::TEXT, false},   // 47
    {502, 160, Kind::TEXT, false},  // 48
    {662, 160, Kind::TEXT, false},  // 49
    {822, 4, Kind::INT32, true},    // 50
    {826, 4, Kind::INT32, true},    // 51
    {830, 4, Kind::INT32, true},    // 52
    {834, 4, Kind::INT32, true},    // 53
    {838, 4, Kind::INT32, true},    // 54
    {842, 4, Kind::INT32, true},    // 55
    {846, 4, Kind::INT32, false},   // 56
    {850, 2, Kind::INT16, true},    // 57
    {852, 4, Kind::INT32, true},    // 58
    {856, 16, Kind::TEXT, false},   // 59
    {872, 1, Kind::TEXT, false},    // 60
    {873, 3, Kind::TEXT, false},    // 61
    {876, 4, Kind::TEXT, false},    // 62
    {880, 22, Kind::TEXT, false},   // 63
    {902, 16, Kind::TEXT, false},   // 64
    {918, 2, Kind::INT16, false},   // 65
    {920, 128, Kind::TEXT, false},  // 66
};

// Each field begins where the one before it ends, and the last ends the
// record: a slip in copying the table shows here.
constexpr bool fields_tile_the_record() {
  int at = 0;
  for (const Field& f : FIELDS) {
    if (f.offset != at || f.width < 1) return false;
    at += f.width;
  }
  return at == static_cast<int>(USER_RECORD);
}
static_assert(fields_tile_the_record());

}  // namespace

const Field& field(int number) {
  if (number < 1 || number > FIELD_COUNT) std::abort();
  return FIELDS[number - 1];
}

std::size_t field_pos(int user, int number) {
  return static_cast<std::size_t>(user - 1) * USER_RECORD +
         static_cast<std::size_t>(field(number).offset);
}

std::string config_bytes(const std::string& dir, std::size_t size, char pad,
                         char fill) {
  std::string bytes(std::max(size, CONFIG_DIR_AT + CONFIG_DIR), fill);
  std::string named = dir.substr(0, CONFIG_DIR);
  named.resize(CONFIG_DIR, pad);
  bytes.replace(CONFIG_DIR_AT, CONFIG_DIR, named);
  bytes.resize(size);
  return bytes;
}

std::string index_bytes(const std::vector<std::string>& names, char pad,
                        char fill) {
  std::string index;
  for (const std::string& name : names) {
    std::string record(INDEX_RECORD, fill);
    std::string padded = name.substr(0, INDEX_NAME);
    padded.resize(INDEX_NAME, pad);
    record.replace(INDEX_NAME_AT, INDEX_NAME, padded);
    index += record;
  }
  return index;
}

std::string data_bytes(std::size_t users) {
  std::string data;
  data.reserve(users * USER_RECORD);
  for (std::size_t k = 0; k < users; ++k)
    for (std::size_t i = 0; i < USER_RECORD; ++i)
      data += static_cast<char>((k * 131 + i * 7 + 3) % 251);
  return data;
}

std::string field_bytes(const std::string& data, int user, int number) {
  return data.substr(field_pos(user, number),
                     static_cast<std::size_t>(field(number).width));
}

void set_field_bytes(std::string& data, int user, int number,
                     const std::string& value) {
  std::string stored = value;
  stored.resize(static_cast<std::size_t>(field(number).width), '\0');
  data.replace(field_pos(user, number), stored.size(), stored);
}

}  // namespace board
}  // namespace kelpie::testing
