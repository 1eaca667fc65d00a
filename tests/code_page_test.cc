// Names and texts with accents, from outside: typed in the caller's UTF-8
// and met in the board's DOS code page, shown in UTF-8 again; what passes as
// raw bytes; and a character that the code page lacks, which never becomes
// a look-alike. The reference spelling of each code page byte comes from
// the C library's converters, which the program itself does not use.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "board_fixture.h"

namespace kelpie::testing {
namespace {

namespace fs = std::filesystem;

// A code page byte in UTF-8, as the C library converts it.
std::string utf8_of(const std::string& page, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", ("IBM" + page).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no converter for IBM" + page);
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1, out_left = sizeof out;
  std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1))
    throw std::runtime_error("IBM" + page + " has no byte " +
                             std::to_string(byte));
  return std::string(out, out_at);
}

std::string byte_text(int byte) {
  return std::string(1, static_cast<char>(byte));
}

// A run from a UTF-8 locale, with a code page named if one is given.
RunOptions utf8(const std::string& page = "") {
  RunOptions options{.env = {"PATH=", "LANG=C.UTF-8"}};
  if (!page.empty()) options.env.push_back("KELPIE_CODEPAGE=" + page);
  return options;
}

// A board whose users are `names`, with SYSPATHS.CFG at its root.
void make_users(const TempBoard& board, const std::vector<std::string>& names) {
  board.write_config("SYSPATHS.CFG", "DATA");
  board.write_users("DATA", names);
}

// Users 1 to 128 are "a", byte 128 to 255, "z": the byte inside the name,
// where trimming does not reach it.
std::vector<std::string> high_byte_names() {
  std::vector<std::string> names;
  for (int b = 128; b < 256; ++b) names.push_back("a" + byte_text(b) + "z");
  return names;
}

TEST(Accents, EveryHighCharacterOfEveryPageRoundTrips) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  make_users(board, high_byte_names());
  for (const std::string page : {"437", "850", "852", "866"}) {
    for (int b = 128; b < 256; ++b) {
      std::string c = utf8_of(page, static_cast<unsigned char>(b));
      int user = b - 127;
      Result r = board.run({"a" + c + "z", ":0", "=3", "x" + c + "y", ":3"},
                           utf8(page));
      ASSERT_EQ(r.out, "0 " + std::to_string(user) + "\n" + updated(3) + "0 x" +
                           c + "y\n")
          << "code page " << page << ", byte " << b;
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, BANNER);
      EXPECT_EQ(board.field(user, 3), text_bytes("x" + byte_text(b) + "y", 40))
          << "code page " << page << ", byte " << b;
    }
  }
}

// Code page 437 bytes as they stand are not UTF-8, and are taken as the
// board's bytes; the text shown is still the board's, in UTF-8.
TEST(Accents, AnArgumentThatIsNotUtf8IsTakenAsRawBytes) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  make_users(board, {"M\x81ller", "Second"});
  Result r = board.run({"M\x81ller", ":0", "=3", "Z\x81rich", ":3"}, utf8());
  EXPECT_EQ(r.out, "0 1\n" + updated(3) + "0 Zürich\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.field(1, 3), text_bytes("Z\x81rich", 40));
}

// Under any locale but a UTF-8 one, every byte passes as it is, both ways,
// and KELPIE_CODEPAGE is not looked at.
TEST(Accents, OtherLocalesChangeNothing) {
  KELPIE_POSIX_ONLY("the locale of a POSIX host");
  TempBoard board;
  // User 1 holds the UTF-8 bytes of "Müller", user 2 the code page's.
  make_users(board, {"M\xC3\xBCller", "M\x81ller"});
  board.set_field(2, 3, "Z\x81rich");
  const std::vector<std::string> locales[] = {
      {},
      {"LANG=C"},
      {"LANG=POSIX"},
      {"LANG=de_DE.ISO-8859-1"},
      {"LC_ALL=C", "LANG=C.UTF-8"},
      {"LC_ALL=POSIX", "LC_CTYPE=C.UTF-8"},
      {"LC_CTYPE=C", "LANG=en_US.UTF-8"},
      {"LC_ALL=", "LC_CTYPE=", "LANG="},
  };
  for (const auto& locale : locales) {
    RunOptions options{.env = {"PATH=", "KELPIE_CODEPAGE=1252"}};
    options.env.insert(options.env.end(), locale.begin(), locale.end());
    std::string shown = locale.empty() ? "(none)" : locale.front();
    Result r = board.run({"Müller", ":0", "=4", "Zürich", ":4"}, options);
    EXPECT_EQ(r.out, "0 1\n" + updated(4) + "0 Zürich\n") << shown;
    EXPECT_EQ(r.err, BANNER) << shown;
    EXPECT_EQ(board.field(1, 4), text_bytes("Z\xC3\xBCrich", 32)) << shown;
    EXPECT_EQ(board.run({"2", ":3"}, options).out, "0 Z\x81rich\n") << shown;
  }
  // A UTF-8 locale, from whichever variable holds first, the empty ones
  // counting as unset.
  const std::vector<std::string> utf8_locales[] = {
      {"LANG=C.UTF-8"},
      {"LC_ALL=en_US.utf8", "LANG=C"},
      {"LC_ALL=", "LC_CTYPE=de_DE.UTF-8", "LANG=C"},
  };
  for (const auto& locale : utf8_locales) {
    RunOptions options{.env = {"PATH="}};
    options.env.insert(options.env.end(), locale.begin(), locale.end());
    EXPECT_EQ(board.run({"Müller", ":0", ":3"}, options).out, "0 2\n0 Zürich\n")
        << locale.front();
  }
  // Raw code page bytes that happen to be valid UTF-8 ("├ñ" in 437 is "ä")
  // reach the board only under the C locale.
  make_users(board, {"x\xC3\xA4y"});
  EXPECT_EQ(board.run({"x\xC3\xA4y", ":0"}, utf8()).out, NOT_FOUND_LINE);
  RunOptions raw{.env = {"PATH=", "LANG=C.UTF-8", "LC_ALL=C"}};
  EXPECT_EQ(board.run({"x\xC3\xA4y", ":0"}, raw).out, "0 1\n");
}

// A character that the code page lacks is never replaced by a look-alike:
// a name with one matches no user, a value with one refuses its command.
TEST(Accents, ACharacterThePageLacksMatchesNothingAndSetsNothing) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  // Look-alikes of "Łukasz", "Ｌukasz" and "１" (user 1 by number).
  make_users(board, {"Lukasz", "Second", "\x9Dukasz"});
  for (const std::string name : {"Łukasz", "Ｌukasz", "１"}) {
    Result r = board.run({name, ":0"}, utf8());
    EXPECT_EQ(r.out, NOT_FOUND_LINE) << name;
    EXPECT_EQ(r.status, 2) << name;
  }
  // Code page 852 has "Ł" (9D).
  EXPECT_EQ(board.run({"Łukasz", ":0"}, utf8("852")).out, "0 3\n");

  std::string before = board.read("DATA/USERFILE.DAT");
  std::string field4 = board.field(1, 4);
  const struct {
    std::string phrase, value;
  } values[] = {
      {"=3", "Łódź"}, {"=3", "Ｌ"},  {"=12", "12€"},
      {"+12", "1€"},  {"=10", "１"}, {"=15", "2.5€"},
  };
  for (const auto& v : values) {
    Result r = board.run({"1", v.phrase, v.value, ":0"}, utf8());
    EXPECT_EQ(r.out, SYNTAX_LINE) << v.phrase << " " << v.value;
    EXPECT_EQ(r.status, 1) << v.phrase << " " << v.value;
  }
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);
  // The commands before it keep their effect.
  Result r = board.run({"1", "=3", "abc", "=4", "Łódź", ":3"}, utf8());
  EXPECT_EQ(r.out, updated(3) + SYNTAX_LINE);
  EXPECT_EQ(board.field(1, 3), text_bytes("abc", 40));
  EXPECT_EQ(board.field(1, 4), field4);
}

TEST(Accents, KelpieCodePageChoosesTheBoardsPage) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  make_users(board, {"x\x9By"});  // "x¢y" in 437, "xøy" in 850
  EXPECT_EQ(board.run({"x¢y", ":0"}, utf8()).out, "0 1\n");
  EXPECT_EQ(board.run({"x¢y", ":0"}, utf8("")).out, "0 1\n");
  EXPECT_EQ(board.run({"xøy", ":0"}, utf8("850")).out, "0 1\n");
  EXPECT_EQ(board.run({"x¢y", ":0"}, utf8("850")).out, NOT_FOUND_LINE);
  for (const std::string unknown : {"1252", "cp850", " 850", "utf8"}) {
    Result r = board.run({"x¢y", ":0"}, utf8(unknown));
    EXPECT_EQ(r.out, "0 1\n") << unknown;
    EXPECT_EQ(r.err,
              "KELPIE_CODEPAGE: unknown code page; using 437.\n" + BANNER)
        << unknown;
  }
  Result r = board.run({"1", ":1"}, utf8("850"));
  EXPECT_EQ(r.err, BANNER);
}

// The name's 40-byte cut and a field's width cut count the board's bytes,
// not those of the UTF-8 argument.
TEST(Accents, CutsCountTheBoardsBytes) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  std::string a38(38, 'a');
  // Cut at 40 UTF-8 bytes, the name would end in half an "ü" and be
  // trimmed to the first user's.
  make_users(board, {a38, a38 + "\x81" + "b"});
  EXPECT_EQ(board.run({a38 + "üb", ":0"}, utf8()).out, "0 2\n");
  Result r = board.run({"1", "=5", "äöüß", ":5"}, utf8());  // 3 bytes wide
  EXPECT_EQ(r.out, updated(5) + "0 äöü\n");
  EXPECT_EQ(board.field(1, 5), "\x84\x94\x81");
}

// A board in code page 866: Иван, Ivan Петров, a blank slot, Ivan Сидоров,
// Пётр. Every letter of the Russian names is a byte above 127.
const std::vector<std::string> CYRILLIC_USERS = {
    "\x88\xA2\xA0\xAD", "Ivan \x8F\xA5\xE2\xE0\xAE\xA2", "",
    "Ivan \x91\xA8\xA4\xAE\xE0\xAE\xA2", "\x8F\xF1\xE2\xE0"};

// The names of that board typed in UTF-8: each is its own user's, and a
// change by name reaches that user's record alone.
TEST(Accents, AllCyrillicNamesAreNames) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  make_users(board, CYRILLIC_USERS);
  struct Case {
    std::string uid, out;
  } cases[] = {
      {"Пётр", "0 5\n"},          {"Иван", "0 1\n"},
      {"Ivan Сидоров", "0 4\n"},  {"Ivan Петров", "0 2\n"},
      {"Ivan", NOT_FOUND_LINE},   {"Дарья", NOT_FOUND_LINE},
      {"\u00A0", NOT_FOUND_LINE},  // the no-break space alone is blank
  };
  for (const Case& c : cases)
    EXPECT_EQ(board.run({c.uid, ":0"}, utf8("866")).out, c.out) << c.uid;

  std::string before = board.read("DATA/USERFILE.DAT");
  Result r = board.run({"Пётр", "=18", "0"}, utf8("866"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, updated(18));
  std::string expected = before;
  board::set_field_bytes(expected, 5, 18, std::string(2, '\0'));
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), expected);
  // In code page 437 "José" ends in byte 130, a letter: it is not "Jos".
  make_users(board, {"Jos", "Jos\x82"});
  EXPECT_EQ(board.run({"José", ":0"}, utf8("437")).out, "0 2\n");
  EXPECT_EQ(board.run({"Jos", ":0"}, utf8("437")).out, "0 1\n");
}

TEST(Accents, ShownTextsAreConvertedWhereverTheirLinesGo) {
  KELPIE_POSIX_ONLY("the code page of a POSIX host");
  TempBoard board;
  make_users(board, {"User 1"});
  board.set_field(1, 3, "Z\x81rich");
  board.set_field(1, 10, int16_bytes(-1));
  Result r = board.run({"1", "/out.txt", ":3", ":10"}, utf8());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(board.read("out.txt"), "0 Zürich\n0 -1\n");
}

// On Windows the board's code page is the system's OEM code page: 437 for
// the locale that these runs give Wine.

// Runs the lines of a batch file through Wine's cmd, with kelpie.exe beside
// it as KELPIE.EXE: the program gets the command line exactly as written
// there, not as Wine would quote the arguments of a POSIX caller.
Result run_batch(const TempBoard& board, const std::string& lines,
                 RunOptions options) {
  fs::copy_file(std::getenv("KELPIE_BINARY"), board.path("KELPIE.EXE"),
                fs::copy_options::overwrite_existing);
  board.write("RUN.BAT", lines);
  options.argv0 = "cmd";
  return board.run({"/c", "RUN.BAT"}, options);
}

TEST(WindowsCodePage, EveryOemCharacterRoundTrips) {
  KELPIE_WINDOWS_ONLY("the OEM code page");
  TempBoard board;
  make_users(board, high_byte_names());
  RunOptions options = utf8();
  std::string lines, expected;
  for (int b = 128; b < 256; ++b) {
    std::string c = utf8_of("437", static_cast<unsigned char>(b));
    std::string k = std::to_string(b);
    options.env.push_back("N" + k + "=a" + c + "z");
    options.env.push_back("V" + k + "=x" + c + "y");
    lines += "@KELPIE.EXE %N" + k + "% :0 =3 %V" + k + "% :3\r\n";
    expected += text("0 " + std::to_string(b - 127) + "\n") + updated(3) +
                text("0 x" + byte_text(b) + "y\n");
  }
  Result r = run_batch(board, lines, options);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(board.field(128, 3), text_bytes("x\xFFy", 40));
}

TEST(WindowsCodePage, NoLookAlikesInNamesValuesAndFileNames) {
  KELPIE_WINDOWS_ONLY("the OEM code page");
  TempBoard board;
  make_users(board, {"Lukasz", "Second"});
  std::string before = board.read("DATA/USERFILE.DAT");
  for (const std::string name : {"Łukasz", "Ｌukasz", "１"}) {
    Result r = board.run({name, "=3", "X"}, utf8());
    EXPECT_EQ(r.out, NOT_FOUND_LINE) << name;
    EXPECT_EQ(r.status, 2) << name;
  }
  for (const std::string value : {"Łx", "12€", "１"}) {
    Result r = board.run({"1", "=10", value}, utf8());
    EXPECT_EQ(r.out, SYNTAX_LINE) << value;
    EXPECT_EQ(r.status, 1) << value;
  }
  EXPECT_EQ(board.read("DATA/USERFILE.DAT"), before);

  // A "/" output: "Log.txt" is not touched, and no file is made.
  board.write("Log.txt", "keep");
  Result r = board.run({"1", "/Łog.txt", ":0"}, utf8());
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  EXPECT_EQ(board.read("Log.txt"), "keep");
  EXPECT_EQ(board.entries(),
            (std::vector<std::string>{"DATA", "Log.txt", "SYSPATHS.CFG"}));

  // A PATH entry: the board of D:\CFGL is not the one of D:\CFGŁ.
  board.make_dir("here");
  board.write_config("CFGL/SYSPATHS.CFG", "D:\\DECOY");
  make_board(board, "DECOY", "Decoy");
  board.write_config("REAL/SYSPATHS.CFG", "D:\\DATA");
  RunOptions path = utf8();
  path.cwd = "here";
  path.env[0] = "PATH=D:\\CFGŁ";
  r = find_first(board, "lukasz", path);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
  path.env[0] = "PATH=D:\\CFGŁ;D:\\REAL";
  EXPECT_EQ(find_first(board, "lukasz", path).out, text("0 1\n"));
}

// The 866 board's bytes read in the OEM code page 437 are other letters,
// and still letters: the names typed in that spelling find their users, and
// no name is taken for the blank slot's. "José" is not "Jos".
TEST(WindowsCodePage, TrailingCodePageLettersCount) {
  KELPIE_WINDOWS_ONLY("the OEM code page");
  TempBoard board;
  std::vector<std::string> users = CYRILLIC_USERS;
  users.push_back("Jos");
  users.push_back("Jos\x82");
  make_users(board, users);
  auto spelled = [](const std::string& bytes) {
    std::string utf8;
    for (char c : bytes)
      utf8 += static_cast<unsigned char>(c) < 128
                  ? std::string(1, c)
                  : utf8_of("437", static_cast<unsigned char>(c));
    return utf8;
  };
  const std::string uids[] = {CYRILLIC_USERS[4],
                              CYRILLIC_USERS[0],
                              CYRILLIC_USERS[3],
                              CYRILLIC_USERS[1],
                              "Ivan",
                              "Jos\x82",
                              "Jos",
                              "\xFF"};
  RunOptions options = utf8();
  std::string lines;
  for (std::size_t i = 0; i < std::size(uids); ++i) {
    std::string k = std::to_string(i);
    options.env.push_back("N" + k + "=" + spelled(uids[i]));
    lines += "@KELPIE.EXE \"%N" + k + "%\" :0\r\n";
  }
  Result r = run_batch(board, lines, options);
  EXPECT_EQ(r.out, text("0 5\n0 1\n0 4\n0 2\n") + NOT_FOUND_LINE +
                       text("0 7\n0 6\n") + NOT_FOUND_LINE);
}

// The C runtime's split of the raw command line is the only one: a non-ASCII
// name beside a quoted value with doubled quotes is found, and the value is
// what the runtime makes of it.
TEST(WindowsCodePage, OneSplitOfARawCommandLine) {
  KELPIE_WINDOWS_ONLY("the Windows command line");
  TempBoard board;
  make_users(board, {"\x8Eger", "Second"});
  RunOptions options = utf8();
  options.env.push_back("NAME=Äger");
  Result r = run_batch(board,
                       "@KELPIE.EXE %NAME% =1 \"a\"\"b\" :1"
                       " =2 \"say \"\"hi\"\" now\" :2\r\n",
                       options);
  EXPECT_EQ(r.out, updated(1) + text("0 a\"b\n") + updated(2) +
                       text("0 say \"hi\" now\n"));
  EXPECT_EQ(r.status, 0);
}

// A PATH entry "\\server\share" names a network folder in full, never a
// folder of the current drive. Wine finds the share \\SERVER\SHARE at
// dosdevices/unc/SERVER/SHARE of its prefix.
TEST(WindowsPath, ANetworkPathIsUsedAsItStands) {
  KELPIE_WINDOWS_ONLY("network paths");
  TempBoard board;
  const char* prefix = std::getenv("KELPIE_WINEPREFIX");
  ASSERT_NE(prefix, nullptr);
  std::string server = "kelpie" + std::to_string(getpid());
  fs::path share = fs::path(prefix) / "dosdevices" / "unc" / server;
  fs::create_directories(share);
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  } remove_share{share};
  fs::create_symlink(board.path("net"), share / "bbs");
  board.make_dir("here");
  board.write_config("net/SYSPATHS.CFG", "D:\\DATA");
  make_board(board, "DATA", "Net");
  // The decoy on the current drive, where "\srv\bbs" would lead.
  board.write_config(server + "/bbs/SYSPATHS.CFG", "D:\\DECOY");
  board.write_config("srv/bbs/SYSPATHS.CFG", "D:\\DECOY");
  make_board(board, "DECOY", "Decoy");
  for (const std::string& entry :
       {"\\\\" + server + "\\bbs", "//" + server + "/bbs/"}) {
    Result r =
        find_first(board, "net", {.cwd = "here", .env = {"PATH=" + entry}});
    EXPECT_EQ(r.out, text("0 1\n")) << entry;
  }
  Result r =
      find_first(board, "decoy", {.cwd = "here", .env = {"PATH=\\\\srv\\bbs"}});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, NO_FILES_LINE);
}

}  // namespace
}  // namespace kelpie::testing
