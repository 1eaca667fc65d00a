// The system host's calls for files that a run keeps (the journal of a run
// over a set of users): a file made new that keeps its name, a rename that
// replaces, the syncs, and the clock. Run against the platform's own host
// in a folder of the test's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "host/host.h"

namespace kelpie::host {
namespace {

namespace fs = std::filesystem;

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    dir_ =
        fs::temp_directory_path() / ("kelpie-host-" + std::to_string(seed()) +
                                     "-" + std::to_string(seed()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string folder() const {
    return dir_.string() + static_cast<char>(fs::path::preferred_separator);
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  Host& host_ = system_host();
  fs::path dir_;
};

TEST_F(HostFiles, ANewFileKeepsItsNameAndNeverTakesAnEntry) {
  Handle handle = NO_HANDLE;
  ASSERT_EQ(
      host_.open(path("USERFILE.JN$"), OpenMode::CREATE_NEW_FILE, &handle),
      Opened::OPENED);
  EXPECT_GT(handle, 2);
  EXPECT_TRUE(host_.write_at(handle, 0, "KELPIE", 6));
  char back[4] = {};
  std::size_t got = 0;
  EXPECT_EQ(host_.read_at(handle, 2, back, 4, &got), Read::DONE);
  EXPECT_EQ(std::string(back, got), "LPIE");
  EXPECT_TRUE(host_.sync(handle));
  EXPECT_TRUE(host_.close(handle));
  EXPECT_EQ(contents(path("USERFILE.JN$")), "KELPIE");

  EXPECT_EQ(
      host_.open(path("USERFILE.JN$"), OpenMode::CREATE_NEW_FILE, &handle),
      Opened::EXISTS);
  fs::create_directory(dir_ / "USERFILE.JNX");
  EXPECT_NE(
      host_.open(path("USERFILE.JNX"), OpenMode::CREATE_NEW_FILE, &handle),
      Opened::OPENED);
  EXPECT_EQ(host_.open(path("NO/SUCH.JN$"), OpenMode::CREATE_NEW_FILE, &handle),
            Opened::MISSING);
  EXPECT_EQ(contents(path("USERFILE.JN$")), "KELPIE");
}

TEST_F(HostFiles, ARenameReplacesAFileOfTheNewName) {
  write(path("USERFILE.JN$"), "new");
  EXPECT_TRUE(host_.rename(path("USERFILE.JN$"), path("USERFILE.JNL")));
  EXPECT_FALSE(fs::exists(path("USERFILE.JN$")));
  EXPECT_EQ(contents(path("USERFILE.JNL")), "new");
  write(path("USERFILE.JNX"), "an older one");
  EXPECT_TRUE(host_.rename(path("USERFILE.JNL"), path("USERFILE.JNX")));
  EXPECT_EQ(contents(path("USERFILE.JNX")), "new");
  EXPECT_FALSE(host_.rename(path("USERFILE.JNL"), path("USERFILE.JNX")));
  EXPECT_EQ(contents(path("USERFILE.JNX")), "new");
  EXPECT_TRUE(host_.remove(path("USERFILE.JNX")));
  EXPECT_FALSE(host_.remove(path("USERFILE.JNX")));
}

// Windows offers no sync of a folder: every one counts as done there.
TEST_F(HostFiles, TheFolderSyncsAndAMissingOneFails) {
  EXPECT_TRUE(host_.sync_folder(folder()));
#ifndef _WIN32
  EXPECT_FALSE(host_.sync_folder(path("NO") + "/"));
#endif
}

TEST_F(HostFiles, TheClockNeverGoesBackAndCountsMilliseconds) {
  std::int64_t start = host_.clock_ms();
  auto wall = std::chrono::steady_clock::now();
  host_.pause(50);
  std::int64_t later = host_.clock_ms();
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - wall)
                    .count();
  EXPECT_GE(later - start, 40);
  EXPECT_LE(later - start, waited + 20);
  for (int i = 0; i < 1000; ++i) {
    std::int64_t now = host_.clock_ms();
    EXPECT_GE(now, later);
    later = now;
  }
}

}  // namespace
}  // namespace kelpie::host
