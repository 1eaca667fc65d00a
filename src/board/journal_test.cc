// The journal written block by block and read back entry by entry, from
// the first on and from the last back, over the fake host, with buffers of
// every size that matters: an entry's own size (the smallest allowed), a
// few bytes more, the DOS build's and the hosted build's. Entries then
// straddle the blocks at every place, which no whole-program run of a
// small board reaches.

#include "board/journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"

namespace kelpie {
namespace {

struct Written {
  std::uint32_t pos;
  bool first_write;
  std::string before, after;
};

std::vector<Written> some_entries(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Written> out;
  for (int i = 0; i < count; ++i) {
    int width = i % 7 == 0 ? journal::WIDEST_FIELD
                           : 1 + static_cast<int>(random() % 40);
    Written w{static_cast<std::uint32_t>(random() % 30000000),
              random() % 2 == 0, "", ""};
    for (int b = 0; b < width; ++b) {
      w.before += static_cast<char>(random());
      w.after += static_cast<char>(random());
    }
    out.push_back(w);
  }
  return out;
}

void expect_entry(const journal::Entry& got, const Written& want, int i) {
  EXPECT_EQ(got.pos, want.pos) << "entry " << i;
  EXPECT_EQ(got.first_write, want.first_write) << "entry " << i;
  ASSERT_EQ(got.width, static_cast<int>(want.before.size())) << "entry " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.before),
                        want.before.size()),
            want.before)
      << "entry " << i;
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(got.after), want.after.size()),
      want.after)
      << "entry " << i;
}

TEST(Journal, EntriesReadBackEitherWayThroughBuffersOfAnySize) {
  const std::vector<Written> entries = some_entries(60, 7);
  for (std::size_t size :
       {journal::LARGEST_ENTRY, journal::LARGEST_ENTRY + 3, std::size_t{328},
        std::size_t{1000}, std::size_t{32768}}) {
    SCOPED_TRACE("a buffer of " + std::to_string(size) + " bytes");
    testing::FakeHost fake;
    fake.add_dir("DATA");
    host::File file;
    ASSERT_EQ(host::open_file(fake, "DATA/USERFILE.JN$",
                              host::OpenMode::CREATE_NEW_FILE, &file),
              host::Opened::OPENED);
    std::vector<unsigned char> buf(size);
    JournalWriter writer(file, buf.data(), buf.size());
    writer.begin(1048 * 30000);
    std::vector<JournalSize> places;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Written& w = entries[i];
      journal::Entry e{w.pos, static_cast<int>(w.before.size()), w.first_write,
                       reinterpret_cast<const unsigned char*>(w.before.data()),
                       reinterpret_cast<const unsigned char*>(w.after.data())};
      places.push_back(writer.add(e));
      if (i % 5 == 4) writer.end_user();
      // An entry added before, whether still gathered or written out.
      const std::size_t back = i / 2;
      std::string after(entries[back].after.size(), '\0');
      writer.after_of(places[back], static_cast<int>(after.size()),
                      reinterpret_cast<unsigned char*>(after.data()));
      EXPECT_EQ(after, entries[back].after) << "entry " << back;
    }
    writer.finish();
    const std::string bytes = fake.contents("DATA/USERFILE.JN$");
    ASSERT_EQ(bytes.size(), writer.length());
    EXPECT_EQ(bytes.substr(0, 8), "KELPIEJ1");

    const auto footer_at =
        static_cast<JournalSize>(bytes.size() - journal::FOOTER_SIZE);
    journal::Footer footer = journal::decode_footer(
        reinterpret_cast<const unsigned char*>(bytes.data()) + footer_at);
    EXPECT_EQ(footer.entries, entries.size());
    EXPECT_EQ(footer.users, 12u);
    journal::Check check;
    check.add(bytes.data(), footer_at + journal::CHECK_IN_FOOTER);
    EXPECT_EQ(footer.check, check.value());
    EXPECT_EQ(writer.check(), check.value());

    journal::Entry e;
    JournalEntries forward(file, footer_at, buf.data(), buf.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(forward.at(), places[i]);
      ASSERT_EQ(forward.next(&e), JournalEntries::ENTRY) << "entry " << i;
      expect_entry(e, entries[i], static_cast<int>(i));
    }
    EXPECT_EQ(forward.next(&e), JournalEntries::END);

    JournalEntries backward(file, footer_at, buf.data(), buf.size());
    backward.to_end();
    for (std::size_t i = entries.size(); i-- > 0;) {
      ASSERT_EQ(backward.previous(&e), JournalEntries::ENTRY) << "entry " << i;
      expect_entry(e, entries[i], static_cast<int>(i));
      EXPECT_EQ(backward.at(), places[i]);
    }
    EXPECT_EQ(backward.previous(&e), JournalEntries::END);
  }
}

// Bytes that are no entry, where entries should end, are BAD either way:
// a journal cut short, or a width byte that no field has.
TEST(Journal, BytesThatAreNoEntryAreBad) {
  const std::vector<Written> entries = some_entries(3, 9);
  testing::FakeHost fake;
  host::File file;
  ASSERT_EQ(host::open_file(fake, "USERFILE.JN$",
                            host::OpenMode::CREATE_NEW_FILE, &file),
            host::Opened::OPENED);
  std::vector<unsigned char> buf(journal::LARGEST_ENTRY);
  JournalWriter writer(file, buf.data(), buf.size());
  writer.begin(1048);
  for (const Written& w : entries)
    writer.add({w.pos, static_cast<int>(w.before.size()), w.first_write,
                reinterpret_cast<const unsigned char*>(w.before.data()),
                reinterpret_cast<const unsigned char*>(w.after.data())});
  writer.finish();
  const auto entries_end =
      static_cast<JournalSize>(writer.length() - journal::FOOTER_SIZE);
  journal::Entry e;

  // The last entry's end placed one byte early: reading on meets bytes
  // that end inside it, and reading back a last byte that is its width's
  // neighbour.
  JournalEntries cut(file, entries_end - 1, buf.data(), buf.size());
  ASSERT_EQ(cut.next(&e), JournalEntries::ENTRY);
  ASSERT_EQ(cut.next(&e), JournalEntries::ENTRY);
  EXPECT_EQ(cut.next(&e), JournalEntries::BAD);

  // A width of 0 where the last entry's width is.
  std::string bytes = fake.contents("USERFILE.JN$");
  bytes[entries_end - 1] = '\0';
  fake.add_file("USERFILE.JN$", bytes);
  JournalEntries zero(file, entries_end, buf.data(), buf.size());
  zero.to_end();
  EXPECT_EQ(zero.previous(&e), JournalEntries::BAD);
}

}  // namespace
}  // namespace kelpie
