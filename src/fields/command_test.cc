#include "fields/command.h"

#include <gtest/gtest.h>

#include "result_code.h"

namespace kelpie {
namespace {

TEST(ParseCommand, Commands) {
  constexpr Command USER{OP_USER_NUMBER, NO_FIELD};
  struct Case {
    const char* text;
    Command command;
    bool syntax_error;
  } cases[] = {
      {":1", {OP_SHOW, 0}, false},
      {"=1", {OP_SET, 0}, false},
      {"+15", {OP_ADD, 14}, false},
      {"-58", {OP_SUB, 57}, false},
      {":66", {OP_SHOW, 65}, false},
      {":0", USER, false},
      {"=0", USER, false},
      {"+0", USER, false},
      {"-0", USER, false},
      {":", USER, false},
      {":000", USER, false},
      {":65537", {OP_SHOW, 0}, false},
      {":65536", USER, false},
      {"=22", {OP_SET, 21}, false},
      {"+23", {OP_ADD, 22}, false},
      {"-22", {OP_SUB, 21}, false},
      {":65602", {OP_SHOW, 65}, false},
      {":67", {}, true},
      {"=100", {}, true},
      {":1a", {}, true},
      {"*1", {}, true},
      {"", {}, true},
      {"+1", {}, true},
      {"+33", {}, true},
      {"-56", {}, true},
      {":-1", {}, true},
      {": 1", {}, true},
      {"1", {}, true},
      {":32768", {}, true},  // wraps negative
  };
  for (const Case& c : cases) {
    try {
      Command got = parse_command(c.text);
      EXPECT_FALSE(c.syntax_error) << c.text;
      EXPECT_EQ(got, c.command) << c.text;
    } catch (const Failure& failure) {
      EXPECT_TRUE(c.syntax_error) << c.text;
      EXPECT_EQ(failure.code, RC_SYNTAX) << c.text;
    }
  }
}

// A phrase's first byte alone says whether it asks for a change, before its
// field number is read: field 0's "=0", "+0" and "-0" do, though their
// command only shows the user's number, and a byte that names no operation
// does not, where parsing the phrase would fail.
TEST(NamedOperation, TheFirstByteAloneSaysWhetherAPhraseWrites) {
  struct Case {
    const char* text;
    bool names;   // an operation
    bool writes;  // a field, by that operation
  } cases[] = {
      {":1", true, false}, {":0", true, false},  {"=1", true, true},
      {"=0", true, true},  {"+0", true, true},   {"-0", true, true},
      {"+1", true, true},  {"*1", false, false}, {"", false, false},
      {"1", false, false},
  };
  for (const Case& c : cases) {
    std::optional<Operation> op = named_operation(c.text[0]);
    EXPECT_EQ(op.has_value(), c.names) << c.text;
    EXPECT_EQ(op && writes_field(*op), c.writes) << c.text;
  }
}

}  // namespace
}  // namespace kelpie
