#include "board/journal_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kelpie::journal {
namespace {

std::uint32_t check_of(const std::string& bytes) {
  Check check;
  check.add(bytes.data(), bytes.size());
  return check.value();
}

// CRC-32 as zip and PNG compute it: the standard check values.
TEST(JournalCheck, IsTheCrc32OfZipAndPng) {
  EXPECT_EQ(check_of(""), 0x00000000u);
  EXPECT_EQ(check_of("123456789"), 0xCBF43926u);
  EXPECT_EQ(check_of("The quick brown fox jumps over the lazy dog"),
            0x414FA339u);
  std::string zeros(32, '\0');
  EXPECT_EQ(check_of(zeros), 0x190A55ADu);
  // Added in pieces, the same value.
  Check pieces;
  pieces.add("1234", 4);
  pieces.add("", 0);
  pieces.add("56789", 5);
  EXPECT_EQ(pieces.value(), 0xCBF43926u);
  // The invalidated value never matches.
  for (std::uint32_t v : {0u, 0xCBF43926u, 0xFFFFFFFFu})
    EXPECT_NE(invalidated(v), v);
}

// One changed bit anywhere changes the check value.
TEST(JournalCheck, SeesEveryBitFlipped) {
  std::string bytes = "KELPIEJ1 a journal's bytes, some of them";
  std::uint32_t whole = check_of(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = bytes;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      EXPECT_NE(check_of(flipped), whole) << i << " " << bit;
    }
}

TEST(JournalHeader, HoldsTheMarkAndTheDataSize) {
  unsigned char header[HEADER_SIZE];
  for (std::int64_t size :
       {std::int64_t{0}, std::int64_t{1048}, std::int64_t{32767} * 1048,
        std::int64_t{0x123456789A}}) {
    encode_header(size, header);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 8), "KELPIEJ1");
    EXPECT_TRUE(has_mark(header, HEADER_SIZE));
    EXPECT_EQ(recorded_size(header), size);
  }
  encode_header(0x0102030405060708, header);
  const unsigned char little_endian[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(header + 8, little_endian, 8), 0);
}

// A shell's "> USERFILE.JNL" leaves an empty file; other programs' files
// begin otherwise.
TEST(JournalHeader, OnlyTheWholeMarkIsTheMark) {
  const std::string cases[] = {
      "", "K", "KELPIEJ", "KELPIEJ2xxxxxxxx", "kelpiej1xxxxxxxx", "xKELPIEJ1"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(has_mark(reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()));
  }
  const std::string ours = "KELPIEJ1";
  EXPECT_TRUE(has_mark(reinterpret_cast<const unsigned char*>(ours.data()), 8));
}

TEST(JournalEntry, ReadsBackWhatWasWrittenFromEitherEnd) {
  for (int width : {1, 2, 4, 26, 40, WIDEST_FIELD}) {
    SCOPED_TRACE(width);
    std::vector<unsigned char> before(static_cast<std::size_t>(width)),
        after(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
      before[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
      after[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
    }
    for (bool first : {false, true}) {
      Entry entry{0x01234567, width, first, before.data(), after.data()};
      std::vector<unsigned char> bytes(entry_size(width));
      encode_entry(entry, bytes.data());
      EXPECT_EQ(bytes[0], 0x67);  // least significant byte first
      EXPECT_EQ(width_after(bytes.data()), width);
      EXPECT_EQ(width_before(bytes.back()), width);
      Entry read;
      ASSERT_TRUE(decode_entry(bytes.data(), bytes.size(), &read));
      EXPECT_EQ(read.pos, 0x01234567u);
      EXPECT_EQ(read.width, width);
      EXPECT_EQ(read.first_write, first);
      EXPECT_EQ(std::memcmp(read.before, before.data(), before.size()), 0);
      EXPECT_EQ(std::memcmp(read.after, after.data(), after.size()), 0);
    }
  }
  EXPECT_EQ(LARGEST_ENTRY, entry_size(160));
}

// Bytes that no writer makes are not an entry.
TEST(JournalEntry, RefusesBytesNoWriterMakes) {
  const unsigned char before[4] = {1, 2, 3, 4}, after[4] = {5, 6, 7, 8};
  std::vector<unsigned char> good(entry_size(4));
  encode_entry(Entry{1048, 4, true, before, after}, good.data());
  Entry read;
  ASSERT_TRUE(decode_entry(good.data(), good.size(), &read));

  struct Case {
    const char* what;
    std::size_t at;
    unsigned char byte;
  } cases[] = {{"width 0", 4, 0},
               {"width above the widest", 4, 161},
               {"widths differ", 4, 5},
               {"trailing width differs", 14, 3},
               {"an unknown flag", 5, 0x02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bad = good;
    bad[c.at] = c.byte;
    EXPECT_FALSE(decode_entry(bad.data(), bad.size(), &read));
  }
  EXPECT_FALSE(decode_entry(good.data(), good.size() - 1, &read));
  EXPECT_EQ(width_before(0), 0);
  EXPECT_EQ(width_before(161), 0);
}

TEST(JournalFooter, HoldsTheCountsAndTheCheck) {
  unsigned char footer[FOOTER_SIZE];
  encode_footer(Footer{70000, 32767, 0xCBF43926}, footer);
  Footer read = decode_footer(footer);
  EXPECT_EQ(read.entries, 70000u);
  EXPECT_EQ(read.users, 32767u);
  EXPECT_EQ(read.check, 0xCBF43926u);
  encode_check(0x11223344, footer + CHECK_IN_FOOTER);
  EXPECT_EQ(decode_footer(footer).check, 0x11223344u);
  EXPECT_EQ(footer[CHECK_IN_FOOTER], 0x44);
}

}  // namespace
}  // namespace kelpie::journal
