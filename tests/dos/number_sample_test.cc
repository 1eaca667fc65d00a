// The host's half of the number sample that SMOKE.EXE checks inside DOS.

#include "dos/number_sample.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelpie::testing {
namespace {

TEST(DosNumberSample, IsTheHashOfTheCLibrarysTexts) {
  std::uint32_t hash = number_sample_hash(
      [](const char* text) { return std::strtof(text, nullptr); });
  EXPECT_EQ(hash, NUMBER_SAMPLE_HASH) << std::hex << hash;
}

}  // namespace
}  // namespace kelpie::testing
