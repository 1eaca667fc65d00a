// The board's search under the POSIX path rules: PATH entries split at ":",
// host paths, and drive letters through the KELPIE_DRIVE_ variables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_files.h"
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
using testing::index_path;

// Both folders hold a configuration file, and each names a data directory that exists, so only the
// search order decides which index is opened.
TEST(BoardSearch, TheCurrentDirectoryComesBeforePath) {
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

TEST(BoardSearch, PathEntriesInOrderAndEmptyOnesAreTheCurrentDirectory) {
  FakeHost host;
  host.set_env("PATH", "/nothing::/etc/bbs");
  // The folder exists but holds no configuration file, so the search has to pass over it and the
  // empty entry to reach the last one.
  host.add_dir("/nothing");
  host.add_file("/etc/bbs/SYSPATHS.CFG", config_with("/srv/data"));
  add_board(host, "/srv/data");
  ASSERT_EQ(code_of(host), 0);
  EXPECT_EQ(index_path(host), "/srv/data/USERFILE.IDX");
  // The empty entry is searched as the current directory, in its place.
  std::vector<std::string> prefixes, entries;
  for (const host::SearchDir& dir : host::config_search_dirs(host)) {
    prefixes.push_back(dir.prefix);
    // The prefix alone cannot tell the leading current directory from an empty PATH entry, as both
    // are empty; on_path() can. The entries here start at 0, 9 and 10, with sizes 8, 0 and 8.
    entries.push_back(dir.on_path() ? host::path_entry(host, dir)
                                    : "(current)");
  }
  EXPECT_EQ(prefixes,
            (std::vector<std::string>{"", "/nothing/", "", "/etc/bbs/"}));
  EXPECT_EQ(entries, (std::vector<std::string>{"(current)", "/nothing", "",
                                               "/etc/bbs"}));
  // The data directory is not relative to where the configuration was found.
  FakeHost relative;
  // The configuration is found through PATH, but the board lies only in DATA under the current
  // directory. Looking for it beside the configuration file, in /etc/bbs/DATA, would find nothing.
  relative.set_env("PATH", "/etc/bbs");
  relative.add_file("/etc/bbs/SYSPATHS.CFG", config_with("DATA"));
  add_board(relative, "DATA");
  ASSERT_EQ(code_of(relative), 0);
  EXPECT_EQ(index_path(relative), "DATA/USERFILE.IDX");
}

TEST(BoardSearch, NamesMatchWithoutRegardToCase) {
  FakeHost host;
  host.add_file("syspaths.cfg", config_with("c:\\bbs\\Data\\"));
  host.set_env("KELPIE_DRIVE_C", "/mnt/dos");
  host.add_file("/mnt/dos/BBS/data/UserFile.Idx", "");
  host.add_file("/mnt/dos/BBS/data/userfile.dat", "");
  // The two names differ only in case, and "U" sorts before "u" in byte order, so this one wins
  // whatever order the folder is listed in.
  host.add_file("/mnt/dos/BBS/data/USERFILE.dat", "");  // first in byte order
  BoardFiles files;
  ASSERT_EQ(code_of(host, &files), 0);
  EXPECT_EQ(index_path(host), "/mnt/dos/BBS/data/UserFile.Idx");
  EXPECT_EQ(host.opened().back(), "/mnt/dos/BBS/data/USERFILE.dat");
}

TEST(BoardSearch, DriveLetters) {
  // The drive letter is put in upper case to form the variable's name, and the rest is hung under
  // that folder: "c:DATA" reads KELPIE_DRIVE_C and gives /srv/c plus /DATA. "C:" leaves no
  // components, so the folder itself is the data directory.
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
    // Every row's board is present in every run, so a wrongly mapped drive or folder can open
    // another row's board without an error; the index path is what tells them apart.
    add_board(host, "/srv/z/bbs");
    add_board(host, "/srv/c/BBS/DATA");
    add_board(host, "/srv/c/DATA");
    add_board(host, "/srv/c");
    BoardFiles files;
    ASSERT_EQ(code_of(host, &files), 0) << c.dir;
    EXPECT_EQ(index_path(host), c.index);
  }
}

TEST(BoardSearch, ADriveWithoutItsVariableIsNotFound) {
  FakeHost host;
  host.set_env("KELPIE_DRIVE_C", "/srv/c");
  host.add_file("SYSPATHS.CFG", config_with("D:\\BBS"));
  // The same folder exists under drive C, so falling back to that drive would open a board and
  // reach FAIL() instead of throwing.
  add_board(host, "/srv/c/BBS");
  try {
    BoardFiles files;
    open_board_files(host, {}, false, &files);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, RC_NO_FILES);
    // The note names the variable built from the drive letter in the configuration, which
    // map_data_dir hands back in missing_variable.
    EXPECT_EQ(failure.note, "KELPIE_DRIVE_D is not set.\n");
  }
}

}  // namespace
}  // namespace kelpie
