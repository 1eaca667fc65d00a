#include "board/board_files.h"

#include <gtest/gtest.h>

#include "board_bytes.h"
#include "fake_host.h"
#include "host/paths.h"
#include "result_code.h"

namespace kelpie {
namespace {

using testing::FakeHost;

std::string config_with(const std::string& dir) {
  return testing::board::config_bytes(dir);
}

void add_board(FakeHost& host, const std::string& dir) {
  host.add_file(dir + "/USERFILE.IDX",
                std::string(testing::board::INDEX_RECORD, 'i'));
  host.add_file(dir + "/USERFILE.DAT",
                std::string(testing::board::USER_RECORD, 'd'));
}

// The path of the index as it was opened.
std::string index_path(const FakeHost& host) {
  for (auto it = host.opened().rbegin(); it != host.opened().rend(); ++it) {
    std::string upper = *it;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".IDX") == 0)
      return *it;
  }
  return "";
}

// The cases below that use host paths, ":" between PATH entries and the
// KELPIE_DRIVE_ variables hold for the POSIX path rules. These tests are
// built once for each rule set (KELPIE_DOS_PATH_RULES: the DOS rules, which
// DOS and Windows keep), whichever the platform links.
#if KELPIE_DOS_PATH_RULES
#define POSIX_PATH_RULES_ONLY() GTEST_SKIP() << "the POSIX path rules"
#else
#define POSIX_PATH_RULES_ONLY() static_cast<void>(0)
#endif

// The result code open_board_files fails with, or 0 when it succeeds.
int code_of(FakeHost& host, BoardFiles* files = nullptr,
            bool shows_only = false) {
  try {
    BoardFiles found;
    open_board_files(host, {}, shows_only, &found);
    if (files != nullptr) *files = std::move(found);
    return 0;
  } catch (const Failure& failure) {
    return failure.code;
  }
}

TEST(TrimDataDir, CutsTheTailAndEndsAtTheFirstZero) {
  struct Case {
    std::string raw;  // padded to 40 bytes with zero bytes
    std::string dir;
  } cases[] = {
      {"C:\\BOARD\\DATA" + std::string(27, ' '), "C:\\BOARD\\DATA"},
      {std::string("DATA\0\0   ", 9), "DATA"},
      {"DATA\xC8", "DATA"},  // a byte above 127
      {std::string(40, ' '), ""},
      {std::string("DATA  \0XY", 9), "DATA  "},  // blanks before a zero stay
      {"C:\\BOARD\\DATA\\", "C:\\BOARD\\DATA\\"},
      {std::string("DA\tTA\x7F\x01", 8), "DA\tTA\x7F"},  // code 127 is visible
      {std::string(40, 'x'), std::string(40, 'x')},
  };
  for (const Case& c : cases) {
    char raw[CONFIG_DIR_SIZE] = {};
    c.raw.copy(raw, CONFIG_DIR_SIZE);
    EXPECT_EQ(trim_data_dir(raw), c.dir) << c.raw;
  }
}

TEST(OpenBoardFiles, TheCurrentDirectoryComesBeforePath) {
  POSIX_PATH_RULES_ONLY();
  FakeHost host;
  host.set_env("PATH", "/bin:/etc/bbs");
  host.add_file("SYSPATHS.CFG", config_with("HERE"));
  host.add_file("/etc/bbs/SYSPATHS.CFG", config_with("THERE"));
  add_board(host, "HERE");
  add_board(host, "THERE");
  BoardFiles files;
  ASSERT_EQ(code_of(host, &files), 0);
  EXPECT_EQ(index_path(host), "HERE/USERFILE.IDX");
}

TEST(OpenBoardFiles, PathEntriesInOrderAndEmptyOnesAreTheCurrentDirectory) {
  POSIX_PATH_RULES_ONLY();
  FakeHost host;
  host.set_env("PATH", "/nothing::/etc/bbs");
  host.add_dir("/nothing");
  host.add_file("/etc/bbs/SYSPATHS.CFG", config_with("/srv/data"));
  add_board(host, "/srv/data");
  ASSERT_EQ(code_of(host), 0);
  EXPECT_EQ(index_path(host), "/srv/data/USERFILE.IDX");
  // The empty entry is searched as the current directory, in its place.
  std::vector<std::string> prefixes, entries;
  for (const host::SearchDir& dir : host::config_search_dirs(host)) {
    prefixes.push_back(dir.prefix);
    entries.push_back(dir.on_path() ? host::path_entry(host, dir)
                                    : "(current)");
  }
  EXPECT_EQ(prefixes,
            (std::vector<std::string>{"", "/nothing/", "", "/etc/bbs/"}));
  EXPECT_EQ(entries, (std::vector<std::string>{"(current)", "/nothing", "",
                                               "/etc/bbs"}));
  // The data directory is not relative to where the configuration was found.
  FakeHost relative;
  relative.set_env("PATH", "/etc/bbs");
  relative.add_file("/etc/bbs/SYSPATHS.CFG", config_with("DATA"));
  add_board(relative, "DATA");
  ASSERT_EQ(code_of(relative), 0);
  EXPECT_EQ(index_path(relative), "DATA/USERFILE.IDX");
}

TEST(OpenBoardFiles, AFolderNamedLikeTheConfigurationStopsTheSearch) {
  FakeHost host;
  host.set_env("PATH", "/etc/bbs");
  host.add_dir("SYSPATHS.CFG");
  host.add_file("/etc/bbs/SYSPATHS.CFG", config_with("DATA"));
  add_board(host, "DATA");
  EXPECT_EQ(code_of(host), RC_NO_FILES);
}

TEST(OpenBoardFiles, NamesMatchWithoutRegardToCase) {
  POSIX_PATH_RULES_ONLY();
  FakeHost host;
  host.add_file("syspaths.cfg", config_with("c:\\bbs\\Data\\"));
  host.set_env("KELPIE_DRIVE_C", "/mnt/dos");
  host.add_file("/mnt/dos/BBS/data/UserFile.Idx", "");
  host.add_file("/mnt/dos/BBS/data/userfile.dat", "");
  host.add_file("/mnt/dos/BBS/data/USERFILE.dat", "");  // first in byte order
  BoardFiles files;
  ASSERT_EQ(code_of(host, &files), 0);
  EXPECT_EQ(index_path(host), "/mnt/dos/BBS/data/UserFile.Idx");
  EXPECT_EQ(host.opened().back(), "/mnt/dos/BBS/data/USERFILE.dat");
}

TEST(OpenBoardFiles, DriveLetters) {
  POSIX_PATH_RULES_ONLY();
  struct Case {
    std::string dir;
    std::string index;
  } cases[] = {
      {"C:\\BBS\\DATA", "/srv/c/BBS/DATA/USERFILE.IDX"},
      {"c:DATA", "/srv/c/DATA/USERFILE.IDX"},
      {"C:", "/srv/c/USERFILE.IDX"},
      {"z:\\bbs", "/srv/z/bbs/USERFILE.IDX"},  // the last letter, in lower case
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.set_env("KELPIE_DRIVE_C", "/srv/c");
    host.set_env("KELPIE_DRIVE_Z", "/srv/z");
    host.add_file("SYSPATHS.CFG", config_with(c.dir));
    add_board(host, "/srv/z/bbs");
    add_board(host, "/srv/c/BBS/DATA");
    add_board(host, "/srv/c/DATA");
    add_board(host, "/srv/c");
    BoardFiles files;
    ASSERT_EQ(code_of(host, &files), 0) << c.dir;
    EXPECT_EQ(index_path(host), c.index);
  }
}

TEST(OpenBoardFiles, ADriveWithoutItsVariableIsNotFound) {
  POSIX_PATH_RULES_ONLY();
  FakeHost host;
  host.set_env("KELPIE_DRIVE_C", "/srv/c");
  host.add_file("SYSPATHS.CFG", config_with("D:\\BBS"));
  add_board(host, "/srv/c/BBS");
  try {
    BoardFiles files;
    open_board_files(host, {}, false, &files);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, RC_NO_FILES);
    EXPECT_EQ(failure.note, "KELPIE_DRIVE_D is not set.\n");
  }
}

TEST(OpenBoardFiles, MissingAndShortFiles) {
  FakeHost none;
  EXPECT_EQ(code_of(none), RC_NO_FILES);

  FakeHost short_config;
  short_config.add_file("SYSPATHS.CFG", std::string(100, ' '));
  EXPECT_EQ(code_of(short_config), RC_IO);

  FakeHost no_index;
  no_index.add_file("SYSPATHS.CFG", config_with("DATA"));
  no_index.add_file("DATA/USERFILE.DAT", "");
  EXPECT_EQ(code_of(no_index), RC_NO_FILES);

  FakeHost no_data;
  no_data.add_file("SYSPATHS.CFG", config_with("DATA"));
  no_data.add_file("DATA/USERFILE.IDX", "");
  EXPECT_EQ(code_of(no_data), RC_NO_FILES);
}

// A USERFILE.DAT that is read-only opens for reading when the run only
// shows; any other refusal, or a run that changes, still gives code 4.
TEST(OpenBoardFiles, AReadOnlyDataFileServesARunThatOnlyShows) {
  POSIX_PATH_RULES_ONLY();
  struct Case {
    host::Opened update;  // what an open for update answers
    bool shows_only;
    int code;
  } cases[] = {
      {host::Opened::READ_ONLY, true, 0},
      {host::Opened::READ_ONLY, false, RC_NO_FILES},
      {host::Opened::REFUSED, true, RC_NO_FILES},  // a sharing violation
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.add_file("SYSPATHS.CFG", config_with("DATA"));
    add_board(host, "DATA");
    host.refuse_writing("DATA/USERFILE.DAT", c.update);
    BoardFiles files;
    EXPECT_EQ(code_of(host, &files, c.shows_only), c.code)
        << static_cast<int>(c.update) << " " << c.shows_only;
    if (c.code != 0) continue;
    ASSERT_TRUE(files.data_file.is_open());
    EXPECT_TRUE(files.data_info.regular);
    char byte = 0;
    EXPECT_TRUE(files.data_file.read_exactly(1047, &byte, 1));
    EXPECT_EQ(byte, 'd');
    EXPECT_FALSE(host.write_at(files.data_file.handle(), 0, "x", 1));
    EXPECT_EQ(host.contents("DATA/USERFILE.DAT"), std::string(1048, 'd'));
  }
}

}  // namespace
}  // namespace kelpie
