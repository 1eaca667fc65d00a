// Keeps the manuals in step with the program: the field table printed in
// the manual page (doc/kelpie.1) and in the DOS manual (doc/KELPIE.TXT)
// must be the program's own table, row for row, and the version in each
// must be the one the program reports. The DOS manual is also checked to
// be a DOS text file, free of the POSIX manual's idioms.
//
// The build passes the manuals' paths as KELPIE_MAN_PAGE and
// KELPIE_DOS_MANUAL.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/record_layout.h"

namespace kelpie {
namespace {

const char TABLE_BEGINS[] = ".\\\" field table begins";
const char TABLE_ENDS[] = ".\\\" field table ends";

struct PageRow {
  int number, offset, width;
  std::string type, adds;
};

std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of a file, without their line ends ("\n" or "\r\n").
std::vector<std::string> lines_of(const char* path) {
  std::istringstream in(file_bytes(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> page_lines() {
  return lines_of(KELPIE_MAN_PAGE);
}

// The rows between the line `begins` and the line `ends`: "number offset
// width type +/-", after one heading line (which may be `begins` itself).
// Any other line there is a failure of its own.
std::vector<PageRow> table_rows(const std::vector<std::string>& lines,
                                const std::string& begins = TABLE_BEGINS,
                                const std::string& ends = TABLE_ENDS) {
  std::vector<PageRow> rows;
  bool inside = false, seen_begin = false, seen_end = false, heading = false;
  for (const std::string& line : lines) {
    if (!inside && line == begins) {
      inside = seen_begin = true;
      if (line.rfind("Field", 0) == 0) heading = true;
      continue;
    }
    if (inside && line == ends) {
      seen_end = true;
      break;
    }
    if (!inside) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (!heading) {
      EXPECT_EQ(first, "Field") << "expected the heading, got: " << line;
      heading = true;
      continue;
    }
    PageRow row{};
    std::string extra;
    std::istringstream fields(line);
    fields >> row.number >> row.offset >> row.width >> row.type >> row.adds;
    bool parsed = !fields.fail() && !(fields >> extra);
    EXPECT_TRUE(parsed) << "not a table row: \"" << line << "\"";
    if (!parsed) continue;
    rows.push_back(row);
  }
  EXPECT_TRUE(seen_begin && seen_end) << "table markers missing in the page";
  return rows;
}

void expect_the_programs_table(const std::vector<PageRow>& rows) {
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(FIELD_COUNT));
  for (int index = 0; index < FIELD_COUNT; ++index) {
    const PageRow& row = rows[index];
    SCOPED_TRACE("page row " + std::to_string(index + 1));
    EXPECT_EQ(row.number, index + 1);
    EXPECT_EQ(row.offset, FIELD_TABLE[index].offset);
    EXPECT_EQ(row.width, FIELD_TABLE[index].size);
    EXPECT_EQ(row.type, type_row(FIELD_TABLE[index].type).name);
    EXPECT_EQ(row.adds, FIELD_TABLE[index].adds ? "yes" : "no");
  }
}

TEST(ManPage, FieldTableIsTheProgramsTable) {
  expect_the_programs_table(table_rows(page_lines()));
}

// .TH KELPIE 1 date "kelpie VERSION" "User Commands"
TEST(ManPage, TitleLineCarriesTheProgramsVersion) {
  std::string title;
  for (const std::string& line : page_lines())
    if (line.rfind(".TH ", 0) == 0) title = line;
  ASSERT_FALSE(title.empty()) << "no .TH line in the page";
  std::vector<std::string> args;
  std::size_t i = 3;
  while (i < title.size()) {
    if (title[i] == ' ') {
      ++i;
    } else if (title[i] == '"') {
      std::size_t close = title.find('"', i + 1);
      ASSERT_NE(close, std::string::npos) << title;
      args.push_back(title.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t space = title.find(' ', i);
      if (space == std::string::npos) space = title.size();
      args.push_back(title.substr(i, space - i));
      i = space;
    }
  }
  ASSERT_GE(args.size(), 4u) << title;
  EXPECT_EQ(args[0], "KELPIE");
  EXPECT_EQ(args[1], "1");
  EXPECT_EQ(args[3], std::string("kelpie ") + KELPIE_VERSION);
}

// The DOS manual's table: from its heading line to the first empty line.
TEST(DosManual, FieldTableIsTheProgramsTable) {
  expect_the_programs_table(table_rows(lines_of(KELPIE_DOS_MANUAL),
                                       "Field  Offset  Width  Type   +/-", ""));
}

TEST(DosManual, FirstLineCarriesTheProgramsVersion) {
  std::vector<std::string> lines = lines_of(KELPIE_DOS_MANUAL);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(
      lines[0].rfind(
          std::string("KELPIE version ") + KELPIE_VERSION + " for DOS", 0),
      0u)
      << lines[0];
}

// Read with TYPE or MORE, or in any DOS editor: every line ends in CR LF,
// holds only printable ASCII (no code page is assumed) and fits a screen of
// 80 columns without wrapping.
TEST(DosManual, IsADosTextFile) {
  const std::string bytes = file_bytes(KELPIE_DOS_MANUAL);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line";
  int line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n')
          << "a carriage return without a line feed in line " << line;
    } else if (c == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r')
          << "line " << line << " ends in a line feed alone";
      ++line;
      column = 0;
    } else {
      EXPECT_TRUE(c >= ' ' && c <= '~')
          << "byte " << static_cast<int>(static_cast<unsigned char>(c))
          << " in line " << line;
      ++column;
      EXPECT_LE(column, 79u) << "line " << line << " is too long";
    }
  }
}

// What the manual page says for POSIX systems must not reach the DOS
// manual: shell prompts and loops, PATH entries separated by colons (a
// colon on DOS only follows a drive letter), device files, signals, words
// hyphenated across lines.
TEST(DosManual, HoldsNoneOfThePosixManualsIdioms) {
  const std::string bytes = file_bytes(KELPIE_DOS_MANUAL);
  for (const char* idiom :
       {"$ kelpie", "kelpie ", "for u in", "; do", " colon", "/dev/", "SIG",
        "UTF-8", "LC_ALL", "KELPIE_DRIVE_", "USER-", "2>"}) {
    EXPECT_EQ(bytes.find(idiom), std::string::npos) << idiom;
  }
  for (std::size_t at = bytes.find("PATH="); at != std::string::npos;
       at = bytes.find("PATH=", at + 1)) {
    std::size_t end = bytes.find_first_of(" \r", at);
    std::string value = bytes.substr(at + 5, end - at - 5);
    std::istringstream entries(value);
    for (std::string entry; std::getline(entries, entry, ';');) {
      // No colon but the one after a drive letter.
      EXPECT_TRUE(entry.find(':') == std::string::npos ||
                  (entry.find(':') == 1 && entry.find(':', 2) == entry.npos))
          << "PATH entry " << entry << " of " << value;
      EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
    }
  }
}

// The variables of the environment that the program reads, as the manuals
// name them: each has an entry of its own in the manual page's ENVIRONMENT
// section, and those that DOS has are in the DOS manual.
TEST(ManPage, EnvironmentHasAnEntryForEachVariable) {
  std::vector<std::string> headings;  // the line after each .TP
  bool inside = false, heading = false;
  for (const std::string& line : page_lines()) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH ENVIRONMENT";
    if (!inside) continue;
    if (heading) headings.push_back(line);
    heading = line == ".TP";
  }
  for (const char* name :
       {"PATH", "KELPIE_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG",
        "KELPIE_DRIVE_", "KELPIE_USERS", "KELPIE_LOCK_WAIT", "KELPIE_QUIET"}) {
    bool found = false;
    for (const std::string& line : headings) {
      std::istringstream words(line);
      for (std::string word; words >> word;)
        found = found || word == name || word == std::string("\"") + name;
    }
    EXPECT_TRUE(found) << name << " has no entry in ENVIRONMENT";
  }
}

TEST(DosManual, NamesEachVariableThatDosHas) {
  const std::string bytes = file_bytes(KELPIE_DOS_MANUAL);
  for (const char* set : {"SET PATH=", "SET KELPIE_USERS=",
                          "SET KELPIE_LOCK_WAIT=", "SET KELPIE_QUIET="}) {
    EXPECT_NE(bytes.find(set), std::string::npos) << set;
  }
}

}  // namespace
}  // namespace kelpie
