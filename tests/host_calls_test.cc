// Every call of host::Host has a row in FaultyHost's table (faulty_host.h),
// which says whether the fault loop fails it and, where it does not, why:
// the test reads the calls that host.h declares and compares them with the
// rows, so a call added to the Host and not to the table fails here.

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "faulty_host.h"
#include "gtest/gtest.h"

namespace kelpie::testing {
namespace {

// The names of the virtual calls in host.h's class Host, in their order.
std::vector<std::string> declared_host_calls(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::string body, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.rfind("class Host {", 0) == 0;
      continue;
    }
    if (line.rfind("};", 0) == 0) break;
    body += line.substr(0, line.find("//")) + "\n";  // comments dropped
  }
  std::vector<std::string> names;
  const std::string word = "virtual";
  for (std::size_t at = body.find(word); at != std::string::npos;
       at = body.find(word, at + word.size())) {
    std::size_t paren = body.find('(', at);
    std::size_t end = paren;
    while (end > at && body[end - 1] == ' ') --end;
    std::size_t start = end;
    while (start > at &&
           (std::isalnum(static_cast<unsigned char>(body[start - 1])) != 0 ||
            body[start - 1] == '_' || body[start - 1] == '~'))
      --start;
    std::string name = body.substr(start, end - start);
    if (name[0] != '~') names.push_back(name);
  }
  return names;
}

TEST(HostCalls, EachHasARowThatSaysWhetherTheFaultLoopFailsIt) {
  std::vector<std::string> declared = declared_host_calls(KELPIE_HOST_H);
  ASSERT_GT(declared.size(), 20u) << "host.h's calls were not found";
  std::vector<std::string> rows;
  for (const HostCallRow& row : HOST_CALLS) {
    rows.push_back(row.name);
    SCOPED_TRACE(row.name);
    if (row.failed) {
      EXPECT_STREQ(row.reason, "");
      EXPECT_STRNE(call_name(row.kind), "?");
    } else {
      EXPECT_STRNE(row.reason, "") << "a call never failed says why";
    }
  }
  std::set<std::string> in_table(rows.begin(), rows.end());
  std::set<std::string> in_header(declared.begin(), declared.end());
  for (const std::string& name : declared)
    EXPECT_TRUE(in_table.count(name))
        << "host.h declares " << name
        << ", which FaultyHost's table (HOST_CALLS) lacks: say whether the "
           "fault loop fails it";
  for (const std::string& name : rows)
    EXPECT_TRUE(in_header.count(name))
        << "HOST_CALLS has " << name << ", which host.h does not declare";
  EXPECT_EQ(rows, declared) << "HOST_CALLS keeps host.h's order, once each";
}

}  // namespace
}  // namespace kelpie::testing
