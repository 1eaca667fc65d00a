#include "fields/command.h"

#include <gtest/gtest.h>

#include "driver/finish.h"

namespace kelpie {
namespace {

int parsed(const char* text) {
  try {
    return parse_command(text);
  } catch (const Failure& failure) {
    return failure.code == RC_SYNTAX ? 1000 : -1000;
  }
}
constexpr int SYNTAX = 1000;

TEST(ParseCommand, Codes) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {":1", 0},       {"=1", 100},      {"+15", 214},       {"-58", 357},
      {":66", 65},     {":0", -1},       {"=0", -1},         {"+0", -1},
      {"-0", -1},      {":", -1},        {":000", -1},       {":65537", 0},
      {":65536", -1},  {"=22", 121},     {"+23", 222},       {"-22", 321},
      {":67", SYNTAX}, {"=100", SYNTAX}, {":1a", SYNTAX},    {"*1", SYNTAX},
      {"", SYNTAX},    {"+1", SYNTAX},   {"+33", SYNTAX},    {"-56", SYNTAX},
      {":-1", SYNTAX}, {": 1", SYNTAX},  {":32768", SYNTAX},  // wraps negative
      {":65602", 65},  {"1", SYNTAX},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace kelpie
