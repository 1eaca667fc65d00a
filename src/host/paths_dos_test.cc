// The DOS rules for PATH entries, which the DOS and Windows builds share,
// through the fake host: drives alone, drive-relative entries, empty
// entries, a current directory without a drive letter, and network paths
// where the host has them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "host/paths.h"

namespace kelpie::host {
namespace {

using testing::FakeHost;

// The folder prefixes searched, the current directory first.
std::vector<std::string> dirs_for(FakeHost& host, const std::string& path) {
  host.set_env("PATH", path);
  std::vector<std::string> prefixes;
  for (const SearchDir& dir : config_search_dirs(host))
    prefixes.push_back(dir.prefix);
  return prefixes;
}

TEST(DosPathRules, EntriesAreCompletedAsDosCompletesThem) {
  FakeHost host;
  host.set_current_drive('C');
  host.set_drive_directory('C', "C:\\WORK");
  host.set_drive_directory('D', "D:\\GAMES");
  EXPECT_EQ(dirs_for(host, "D:;d:cfg;;\\ABS;rel;E:\\X\\;F:/Y;"),
            (std::vector<std::string>{
                "",                  // the current directory, always first
                "D:\\",              // a drive alone: its root
                "D:\\GAMES\\cfg\\",  // relative to the drive's directory
                "C:\\",              // empty: the current drive's root
                "C:\\ABS\\",         // from the current drive's root
                "C:\\WORK\\rel\\",   // relative to the current directory
                "E:\\X\\",           // a full path, its separator kept
                "F:/Y\\",            // slashes as the entry has them
            }));                     // a ";" at the very end adds no entry
  host.set_drive_directory('D', "D:\\");
  EXPECT_EQ(dirs_for(host, "D:CFG"),
            (std::vector<std::string>{"", "D:\\CFG\\"}));
}

TEST(DosPathRules, EntriesWhoseDriveOrDirectoryIsUnknownAreSkipped) {
  FakeHost host;
  host.set_current_drive(0);  // a UNC current directory has no drive letter
  host.set_drive_directory('D', "D:\\GAMES");
  EXPECT_EQ(
      dirs_for(host, ";rel;\\ABS;D:;D:CFG;E:CFG;E:\\CFG"),
      (std::vector<std::string>{"", "D:\\", "D:\\GAMES\\CFG\\", "E:\\CFG\\"}));
}

TEST(DosPathRules, NetworkPathsAreUsedAsTheyStandWhereTheHostHasThem) {
  FakeHost host;
  host.set_current_drive('C');
  host.set_drive_directory('C', "C:\\WORK");
  const char* path = "\\\\SERVER\\BBS;//SERVER/CFG/;\\ABS";
  EXPECT_EQ(dirs_for(host, path),
            (std::vector<std::string>{"", "C:\\\\SERVER\\BBS\\",
                                      "C://SERVER/CFG/", "C:\\ABS\\"}));
  host.set_network_paths(true);
  EXPECT_EQ(dirs_for(host, path),
            (std::vector<std::string>{"", "\\\\SERVER\\BBS\\", "//SERVER/CFG/",
                                      "C:\\ABS\\"}));
}

TEST(DosPathRules, ANameThatCannotExistIsPassedOver) {
  FakeHost host;
  File file;
  EXPECT_EQ(
      open_ignoring_case(host, "", "\"C:\\Program Files\\X\"\\SYSPATHS.CFG",
                         OpenMode::READ, &file),
      OpenResult::MISSING);
  host.add_file("C:\\BBS\\SYSPATHS.CFG", "");
  EXPECT_EQ(open_ignoring_case(host, "", "C:\\BBS\\SYSPATHS.CFG",
                               OpenMode::READ, &file),
            OpenResult::OPENED);
}

}  // namespace
}  // namespace kelpie::host
