// The "." option's temporary file, over the fake host: a file with no name
// where the host makes such files, else the first free TMP<n>.$$$, and
// nothing else tried when the unnamed file fails for another reason.

#include "host/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"

namespace kelpie::host {
namespace {

using testing::FakeHost;

TEST(TempFile, UnnamedWhereTheHostMakesSuchFilesElseTheFirstFreeName) {
  struct Case {
    const char* what;
    Opened unnamed;                  // what create_unnamed answers
    std::vector<std::string> taken;  // TMP files already there
    Opened want;
    std::string name;                // the named file, if one is made
    std::vector<std::string> tried;  // the opens, in order
  } cases[] = {
      {"no name at all",
       Opened::OPENED,
       {"TMP1.$$$"},
       Opened::OPENED,
       "",
       {"*unnamed*"}},
      {"no unnamed files here",
       Opened::UNSUPPORTED,
       {},
       Opened::OPENED,
       "TMP1.$$$",
       {"*unnamed*", "TMP1.$$$"}},
      {"no unnamed files, two names taken",
       Opened::UNSUPPORTED,
       {"TMP1.$$$", "TMP2.$$$"},
       Opened::OPENED,
       "TMP3.$$$",
       {"*unnamed*", "TMP1.$$$", "TMP2.$$$", "TMP3.$$$"}},
      // Any other failure is that of a create: no name is tried.
      {"refused", Opened::REFUSED, {}, Opened::REFUSED, "", {"*unnamed*"}},
      {"the folder is gone",
       Opened::MISSING,
       {},
       Opened::MISSING,
       "",
       {"*unnamed*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.set_unnamed_files(c.unnamed);
    for (const std::string& name : c.taken) host.add_file(name, "old");
    File file;
    std::string name = "left over";
    EXPECT_EQ(create_temp_file(host, &file, &name), c.want);
    EXPECT_EQ(file.is_open(), c.want == Opened::OPENED);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(host.opened(), c.tried);
    for (const std::string& taken : c.taken)
      EXPECT_EQ(host.contents(taken), "old");
  }
}

// The unnamed file takes bytes and leaves nothing in the folder.
TEST(TempFile, TheUnnamedFileIsListedNowhere) {
  FakeHost host;
  host.set_unnamed_files(Opened::OPENED);
  host.add_file("KEEP.TXT", "");
  File file;
  std::string name;
  ASSERT_EQ(create_temp_file(host, &file, &name), Opened::OPENED);
  EXPECT_TRUE(host.append(file.handle(), "0 1\n", 4));
  std::vector<std::string> names;
  ASSERT_TRUE(host.list_dir("", &names));
  EXPECT_EQ(names, std::vector<std::string>{"KEEP.TXT"});
  file.close();
  ASSERT_TRUE(host.list_dir("", &names));
  EXPECT_EQ(names, std::vector<std::string>{"KEEP.TXT"});
}

}  // namespace
}  // namespace kelpie::host
