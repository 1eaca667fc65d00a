#include "board/board_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_bytes.h"
#include "fake_board.h"
#include "fake_host.h"
#include "host/paths.h"
#include "result_code.h"

namespace kelpie {
namespace {

using testing::add_board;
using testing::code_of;
using testing::config_with;
using testing::FakeHost;

// These cases hold under either rule set, and are run under each
// (paths_posix_test.cc and paths_dos_test.cc hold the rules' own cases).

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

TEST(OpenBoardFiles, AFolderNamedLikeTheConfigurationStopsTheSearch) {
  FakeHost host;
  // An entry that each rule set keeps as a folder of its own.
  host.set_current_drive('C');
  host.set_env("PATH", "\\CFG");
  const std::vector<host::SearchDir> dirs = host::config_search_dirs(host);
  ASSERT_EQ(dirs.size(), 2u);
  host.add_file(dirs[1].prefix + "SYSPATHS.CFG", config_with("DATA"));
  add_board(host, "DATA");
  ASSERT_EQ(code_of(host), 0);  // found on PATH
  host.add_dir("SYSPATHS.CFG");
  EXPECT_EQ(code_of(host), RC_NO_FILES);
}

TEST(OpenBoardFiles, MissingAndShortFiles) {
  FakeHost none;
  EXPECT_EQ(code_of(none), RC_NO_FILES);

  FakeHost short_config;
  short_config.add_file("SYSPATHS.CFG", std::string(100, ' '));
  EXPECT_EQ(code_of(short_config), RC_IO);

  FakeHost whole;
  whole.add_file("SYSPATHS.CFG", config_with("DATA"));
  whole.add_file(host::join_path("DATA", "USERFILE.IDX"), "");
  whole.add_file(host::join_path("DATA", "USERFILE.DAT"), "");
  EXPECT_EQ(code_of(whole), 0);

  FakeHost no_index;
  no_index.add_file("SYSPATHS.CFG", config_with("DATA"));
  no_index.add_file(host::join_path("DATA", "USERFILE.DAT"), "");
  EXPECT_EQ(code_of(no_index), RC_NO_FILES);

  FakeHost no_data;
  no_data.add_file("SYSPATHS.CFG", config_with("DATA"));
  no_data.add_file(host::join_path("DATA", "USERFILE.IDX"), "");
  EXPECT_EQ(code_of(no_data), RC_NO_FILES);
}

// A USERFILE.DAT that is read-only opens for reading when the run only
// shows; any other refusal, or a run that changes, still gives code 4.
TEST(OpenBoardFiles, AReadOnlyDataFileServesARunThatOnlyShows) {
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
    // The data file by the name the rule set opens it by.
    ASSERT_EQ(code_of(host), 0);
    const std::string data = host.opened().back();
    host.refuse_writing(data, c.update);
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
    EXPECT_EQ(host.contents(data), std::string(1048, 'd'));
  }
}

}  // namespace
}  // namespace kelpie
