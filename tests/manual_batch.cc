// The DOS manual's printed blocks, and the door board of hostile callers
// (manual_batch.h).

#include "manual_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace kelpie::testing {
namespace {

std::vector<std::string> manual_lines() {
  std::ifstream in(KELPIE_DOS_MANUAL, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << KELPIE_DOS_MANUAL;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::size_t indentation(const std::string& line) {
  return line.find_first_not_of(' ');
}

}  // namespace

std::vector<std::string> manual_block(const std::string& line) {
  const std::vector<std::string> lines = manual_lines();
  std::size_t at = 0;
  while (at < lines.size() &&
         (indentation(lines[at]) == std::string::npos ||
          lines[at].compare(indentation(lines[at]), line.size(), line) != 0))
    ++at;
  if (at == lines.size()) {
    ADD_FAILURE() << "the DOS manual prints no line \"" << line << "\"";
    return {};
  }
  std::size_t first = at, last = at;
  while (first > 0 && !lines[first - 1].empty()) --first;
  while (last + 1 < lines.size() && !lines[last + 1].empty()) ++last;
  std::size_t indent = std::string::npos;
  for (std::size_t i = first; i <= last; ++i)
    indent = std::min(indent, indentation(lines[i]));
  std::vector<std::string> block;
  for (std::size_t i = first; i <= last; ++i)
    block.push_back(lines[i].substr(indent));
  return block;
}

std::vector<std::string> replaced(std::vector<std::string> lines,
                                  const std::string& from,
                                  const std::string& to) {
  for (std::string& line : lines)
    for (std::size_t at = line.find(from); at != std::string::npos;
         at = line.find(from, at + to.size()))
      line.replace(at, from.size(), to);
  return lines;
}

std::string batch_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const std::vector<Caller>& hostile_callers() {
  static const std::vector<Caller> callers = {
      {"Ada Quill\" =15 \"99999", "Basil Thorne\" =2 \"newpass"},
      {"Basil Thorne\" =2 \"newpass", "Ada Quill\" =15 \"99999"},
      {"\"|\"", "\"|EVIL \""},
      {"\"|EVIL \"", "x|EVIL y"},
      {"1", "3"},
      {"Lee, Ann; Jo=Bo", "Keelton, OH; =15 =99"},
      {"A>B", "Keelton>DATA\\USERFILE.IDX"},
      {"*", "\"*\""},
      {"\"*\"", "*"},
      // The whole width of the fields, 40 bytes each.
      {"\" =2 owned =15 99999 > OWNED.TXT | EVIL ",
       "\" =1 x > DATA\\USERFILE.DAT < NUL | EVIL "},
  };
  return callers;
}

int door_board_users() {
  return FIRST_HOSTILE_CALLER - 1 + static_cast<int>(hostile_callers().size());
}

void make_door_board(const TempBoard& board) {
  std::vector<std::string> names = {"Sysop", "Basil Thorne", "Ada Quill"};
  std::vector<std::string> cities = {"Keelton", "Ashgrove", "Keelton"};
  for (const Caller& caller : hostile_callers()) {
    EXPECT_LE(caller.name.size(), 40u) << caller.name;
    EXPECT_LE(caller.city.size(), 40u) << caller.city;
    names.push_back(caller.name);
    cities.push_back(caller.city);
  }
  board.write_config("SYSPATHS.CFG", "DATA");
  board.write_users("DATA", names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int user = static_cast<int>(i) + 1;
    board.set_field(user, 1, text_bytes(names[i], 40));
    board.set_field(user, 2, text_bytes("secret", 40));
    board.set_field(user, 3, text_bytes(cities[i], 40));
    board.set_field(user, 15, float_bytes(0.0f));
  }
  board.write(
      "EVIL.BAT",
      batch_file({"@ECHO OFF", std::string("ECHO ran %1 %2 %3> ") + EVIL_RAN}));
}

void make_v_bat_board(const TempBoard& board) {
  board.make_standard(3);
  board.set_field(2, 1, text_bytes("A>B", 40));
  board.set_field(2, 3, text_bytes("Keelton>DATA\\USERFILE.IDX", 40));
  board.set_field(2, 4, text_bytes("x|EVIL y", 32));
  board.set_field(2, 15, float_bytes(12.5f));
  board.set_field(2, 16, float_bytes(std::numeric_limits<float>::infinity()));
  board.set_field(2, 18, int16_bytes(-123));
  board.set_field(2, 23,
                  int32_bytes((1 << 0) | (1 << 1) | (1 << 3) | (1 << 25)));
  board.set_field(2, 28, int32_bytes(4028));
  board.set_field(2, 33, std::string(1, '\xFB'));
  board.write("0.BAT", batch_file(manual_block("@SET VALUE=%1")));
  board.write(
      "EVIL.BAT",
      batch_file({"@ECHO OFF", std::string("ECHO ran %1 %2 %3> ") + EVIL_RAN}));
}

// Field 23 holds A, B, D and Z: the letters arrive split at the blanks.
const std::vector<VBatCase> V_BAT_NUMBERS = {
    {18, "-123"}, {28, "4028"}, {15, "12.50"},
    {16, "+INF"}, {33, "-5"},   {23, "AB"},
};

std::vector<std::string> v_bat_lines(int field, const std::string& value_file,
                                     const std::vector<std::string>& after) {
  const std::vector<std::string> printed = manual_block("KELPIE 2 :18 > V.BAT");
  EXPECT_EQ(printed.size(), 4u);
  const std::string n = std::to_string(field);
  std::vector<std::string> lines = {"@ECHO OFF"};
  for (const std::string& line :
       replaced(replaced(printed, ":18 ", ":" + n + " "), "Field 18 ",
                "Field " + n + " "))
    lines.push_back(line);
  lines.push_back("ECHO [%VALUE%]> " + value_file);
  lines.push_back(":FAILED");
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

std::vector<std::string> with(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelpie::testing
