// Keeps the manual page in step with the program: the field table printed
// in doc/kelpie.1 must be the program's own table, row for row, and the
// version in the page's title line must be the one the program reports.
//
// The build passes the page's path as KELPIE_MAN_PAGE.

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
  std::string type, arith;
};

std::vector<std::string> page_lines() {
  std::ifstream in(KELPIE_MAN_PAGE);
  EXPECT_TRUE(in) << "cannot read " << KELPIE_MAN_PAGE;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows between the two marker comments: "number offset width type +/-",
// after one heading line. Any other line there is a failure of its own.
std::vector<PageRow> table_rows(const std::vector<std::string>& lines) {
  std::vector<PageRow> rows;
  bool inside = false, seen_begin = false, seen_end = false, heading = false;
  for (const std::string& line : lines) {
    if (line == TABLE_BEGINS) {
      inside = seen_begin = true;
      continue;
    }
    if (line == TABLE_ENDS) {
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
    fields >> row.number >> row.offset >> row.width >> row.type >> row.arith;
    bool parsed = !fields.fail() && !(fields >> extra);
    EXPECT_TRUE(parsed) << "not a table row: \"" << line << "\"";
    if (!parsed) continue;
    rows.push_back(row);
  }
  EXPECT_TRUE(seen_begin && seen_end) << "table markers missing in the page";
  return rows;
}

TEST(ManPage, FieldTableIsTheProgramsTable) {
  std::vector<PageRow> rows = table_rows(page_lines());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(FIELD_COUNT));
  for (int index = 0; index < FIELD_COUNT; ++index) {
    const PageRow& row = rows[index];
    SCOPED_TRACE("page row " + std::to_string(index + 1));
    EXPECT_EQ(row.number, index + 1);
    EXPECT_EQ(row.offset, FIELD_TABLE[index].offset);
    EXPECT_EQ(row.width, FIELD_TABLE[index].size);
    EXPECT_EQ(row.type, type_row(FIELD_TABLE[index].type).name);
    EXPECT_EQ(row.arith, FIELD_TABLE[index].arith ? "yes" : "no");
  }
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

}  // namespace
}  // namespace kelpie
