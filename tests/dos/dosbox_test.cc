// kelpie beside a real DOS emulator. BOARD.COM (board.asm) uses the board's
// files inside DOSBox the way the board software does, while kelpie runs on
// the host against the same folder, which DOSBox mounts as drive C.
//
// What the emulator does with a file that a DOS program holds open is pinned
// here as it was measured, so that another DOSBox that behaves differently
// shows up as a failing test (and the README's advice to sysops needs a look).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arg_vector.h"
#include "board_fixture.h"
#include "dosbox_runner.h"

namespace fs = std::filesystem;

namespace kelpie::testing {
namespace {

// Every start of the emulator must end within this time, the waits for the
// DOS program's signals included; past it the emulator is killed and the
// test fails. A start takes well under a second.
constexpr auto DOSBOX_DEADLINE = std::chrono::seconds(60);

const char* const DATA_FILE = "c/BBS/DATA/USERFILE.DAT";

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string entries = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= entries.size();) {
    std::size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    std::string dir = entries.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// One start of DOSBox that runs BOARD.COM with a series of steps on drive C
// (the board's folder "c"), and exchanges signal files with it. Any failure
// kills the emulator and throws, which fails the test.
class Dosbox {
 public:
  Dosbox(const std::string& dosbox, const TempBoard& board,
         const std::string& steps)
      : board_(board),
        deadline_(std::chrono::steady_clock::now() + DOSBOX_DEADLINE) {
    std::error_code ignored;
    fs::remove(board.path("c/OUT.BIN"), ignored);
    fs::remove(board.path("c/DONE.TXT"), ignored);
    std::vector<std::string> args = {dosbox,
                                     "-conf",
                                     board.path("dosbox.conf"),
                                     "-noconsole",
                                     "-c",
                                     "mount c \"" + board.path("c") + "\"",
                                     "-c",
                                     "c:",
                                     "-c",
                                     "BOARD " + steps,
                                     "-c",
                                     "exit"};
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {
        "HOME=" + board.path("home"), "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=dummy", std::string("PATH=") + (path ? path : "")};
    ArgVector argv(args), envp(env);
    std::string log = board.path("dosbox.log");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setpgid(0, 0);
      int in = open("/dev/null", O_RDONLY);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || chdir(board.root().c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execve(argv.argv()[0], argv.argv(), envp.argv());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }

  ~Dosbox() { kill_now(); }
  Dosbox(const Dosbox&) = delete;
  Dosbox& operator=(const Dosbox&) = delete;

  // Waits until the DOS program has created C:\NAME.
  void wait_for(const std::string& name) {
    while (!board_.exists("c/" + name)) {
      if (exited()) fail("DOSBox ended before the DOS program made " + name);
      pause_or_fail("waiting for the DOS program to make " + name);
    }
  }

  // Creates C:\NAME, which the DOS program waits for.
  void signal(const std::string& name) const { board_.write("c/" + name, ""); }

  // Waits for the emulator to end, and checks that the DOS program ran
  // every one of its steps.
  void finish() {
    while (!exited()) pause_or_fail("waiting for DOSBox to end");
    std::string done = board_.read("c/DONE.TXT");
    if (done != "OK\r\n")
      fail("the DOS program did not run every step; DONE.TXT holds \"" + done +
           "\"");
  }

 private:
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  void pause_or_fail(const std::string& doing) {
    if (std::chrono::steady_clock::now() > deadline_)
      fail("DOSBox missed its deadline of " +
           std::to_string(DOSBOX_DEADLINE.count()) + " s, " + doing);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Ends an emulator still running: asked first, so that its output
  // reaches the log, then killed.
  void kill_now() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!exited() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  [[noreturn]] void fail(const std::string& what) {
    kill_now();
    throw std::runtime_error(what + "\nDOSBox's output:\n" +
                             board_.read("dosbox.log"));
  }

  const TempBoard& board_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
};

// 26 characters, as the flag letters of field 22 are stored and both flag
// fields are shown.
std::string flags(const std::string& letters) {
  std::string text = letters;
  text.resize(26, ' ');
  return text;
}

class BesideDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KELPIE_DOS_BOARD_PROGRAM).empty())
      GTEST_SKIP() << "nasm was not found when the build was configured, so "
                      "the DOS program was not built: install nasm";
    dosbox_ = find_on_path("dosbox");
    if (dosbox_.empty())
      GTEST_SKIP() << "dosbox is not installed: install dosbox";
    board_.make_dir("c");
    board_.make_dir("home");
    fs::copy_file(KELPIE_DOS_BOARD_PROGRAM, board_.path("c/BOARD.COM"));
    board_.write("dosbox.conf", DOSBOX_CONF);
  }

  // Runs the DOS program with these steps to its end, and gives what its
  // reads wrote to C:\OUT.BIN.
  std::string dos(const std::string& steps) {
    Dosbox dosbox(dosbox_, board_, steps);
    dosbox.finish();
    return board_.read("c/OUT.BIN");
  }

  // Runs kelpie on the host with drive C mapped to the mounted folder, from
  // the board's folder (where SYSPATHS.CFG lies) unless told otherwise.
  Result kelpie(const std::vector<std::string>& args,
                const std::string& cwd = "c/BBS") const {
    return board_.run(args, {.cwd = cwd, .env = {"PATH=", drive_c()}});
  }

  std::string drive_c() const { return "KELPIE_DRIVE_C=" + board_.path("c"); }

  // The bytes of a field of a user in USERFILE.DAT, as the host reads them.
  std::string field(int user, int number, const char* data = DATA_FILE) const {
    return board_.field(user, number, data);
  }

  TempBoard board_;
  std::string dosbox_;
};

TEST_F(BesideDosbox, BoardMadeInDosIsFoundAndShownByKelpie) {
  dos("M");
  // DOS's own upper-case names, as the emulator made them on the host.
  EXPECT_EQ(board_.entries("c/BBS"),
            (std::vector<std::string>{"DATA", "SYSPATHS.CFG"}));
  EXPECT_EQ(board_.entries("c/BBS/DATA"),
            (std::vector<std::string>{"USERFILE.DAT", "USERFILE.IDX"}));

  // Fields 1, 3, 10, 12, 15, 22, 23 and 33, as the DOS program wrote them.
  const std::vector<std::string> shows = {":1",  ":3",  ":10", ":12",
                                          ":15", ":22", ":23", ":33"};
  const struct {
    std::string uid, lines;
  } users[] = {
      {"mara voss",
       "0 MARA VOSS\n0 Harrow Bay, ME\n0 3\n0 120000\n0 250.00\n"
       "0 " +
           flags("AB  E") + "\n0 " + flags("ABCDE") +
           "\n"
           "0 12\n"},
      {"2",
       "0 TOBIAS REED\n0 Kell Falls, OR\n0 -7\n0 -5\n0 12.50\n"
       "0 " +
           flags("  C") + "\n0 " + flags("A" + std::string(24, ' ') + "Z") +
           "\n0 -3\n"},
      {"Lina Orth",
       "0 LINA ORTH\n0 Pinecrest, VT\n0 32767\n0 2147483647\n"
       "0 -0.25\n0 " +
           flags(std::string(23, ' ') + "XYZ") + "\n0 " + flags("  C") +
           "\n0 127\n"},
  };
  for (const auto& user : users) {
    SCOPED_TRACE(user.uid);
    std::vector<std::string> args = {user.uid};
    args.insert(args.end(), shows.begin(), shows.end());
    Result r = kelpie(args);
    EXPECT_EQ(r.out, user.lines);
    EXPECT_EQ(r.err, BANNER);
    EXPECT_EQ(r.status, 0);
  }

  // The folder of SYSPATHS.CFG on PATH in place of the current folder.
  Result r = board_.run({"tobias reed", ":1"},
                        {.env = {"PATH=" + board_.path("c/BBS"), drive_c()}});
  EXPECT_EQ(r.out, "0 TOBIAS REED\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(BesideDosbox, ChangesByKelpieAreReadBackInDos) {
  dos("M");
  std::string expected = board_.read(DATA_FILE);

  // A set of each type of field, and adds and subtracts on every type that
  // takes them, each on a field of its own.
  const struct {
    int user;
    std::vector<std::string> args;
    int number;
    std::string stored;
  } changes[] = {
      {2, {"=1", "Tobias Reed-Hale"}, 1, text_bytes("Tobias Reed-Hale", 40)},
      {2, {"=10", "-300"}, 10, int16_bytes(-300)},
      {2, {"=12", "123456789"}, 12, int32_bytes(123456789)},
      {2, {"=16", "3.75"}, 16, float_bytes(3.75f)},
      {2, {"=33", "z"}, 33, std::string(1, 35)},
      {2, {"=22", "DQ"}, 22, flags("   D            Q")},
      {2, {"+23", "B"}, 23, int32_bytes(0x02000003)},
      {1, {"+15", "2.5"}, 15, float_bytes(252.5f)},
      {1, {"+18", "500"}, 18, int16_bytes(500)},
      {1, {"+28", "70000"}, 28, int32_bytes(70000)},
      {1, {"+22", "C"}, 22, flags("ABC E")},
      {3, {"-15", "0.5"}, 15, float_bytes(-0.75f)},
      {3, {"-19", "20"}, 19, int16_bytes(-20)},
      {3, {"-29", "5"}, 29, int32_bytes(-5)},
      {3, {"-22", "Y"}, 22, flags(std::string(23, ' ') + "X Z")},
      {3, {"-23", "C"}, 23, int32_bytes(0)},
  };
  for (const auto& change : changes) {
    std::vector<std::string> args = {std::to_string(change.user)};
    args.insert(args.end(), change.args.begin(), change.args.end());
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    Result r = kelpie(args);
    EXPECT_EQ(r.out, updated(change.number));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(field(change.user, change.number), change.stored);
    expected.replace(board::field_pos(change.user, change.number),
                     change.stored.size(), change.stored);
  }
  EXPECT_EQ(board_.read(DATA_FILE), expected);

  // Inside DOSBox, the three whole records read back byte for byte.
  EXPECT_EQ(dos("O R 1 0 1048 R 2 0 1048 R 3 0 1048 C"), expected);
}

TEST_F(BesideDosbox, ChangesInDosAreShownByKelpie) {
  // Name "NORA KELL", field 10 = 1234, field 15 = 3.14159274 (a float),
  // field 33 = -100.
  dos("M O W 1 0 4E4F5241204B454C4C00 W 1 197 D204 W 1 325 DB0F4940 "
      "W 1 399 9C C");
  Result r = kelpie({"mara voss", ":1", ":10", ":15", ":33"});
  EXPECT_EQ(r.out, "0 NORA KELL\n0 1234\n0 3.14\n0 -100\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(BesideDosbox, LowerCaseFolderMadeOnTheHostIsFoundByBothSides) {
  board_.write_config("c/bbs/syspaths.cfg", "C:\\BBS\\DATA");
  board_.write_users("c/bbs/data", {"User 1", "User 2", "User 3"});
  fs::rename(board_.path("c/bbs/data/USERFILE.IDX"),
             board_.path("c/bbs/data/userfile.idx"));
  fs::rename(board_.path("c/bbs/data/USERFILE.DAT"),
             board_.path("c/bbs/data/userfile.dat"));
  const char* data = "c/bbs/data/userfile.dat";

  Result r = board_.run({"user 2", "=18", "7"},
                        {.cwd = "c/bbs", .env = {"PATH=", drive_c()}});
  EXPECT_EQ(r.out, updated(18));
  EXPECT_EQ(r.status, 0);

  // DOS reads kelpie's change through C:\BBS\DATA\USERFILE.DAT, and sets
  // field 10 to 42.
  EXPECT_EQ(dos("O R 2 335 2 W 2 197 2A00 C"), int16_bytes(7));
  EXPECT_EQ(field(2, 10, data), int16_bytes(42));

  r = board_.run({"user 2", ":10", ":18"},
                 {.cwd = "c/bbs", .env = {"PATH=", drive_c()}});
  EXPECT_EQ(r.out, "0 42\n0 7\n");
  EXPECT_EQ(r.status, 0);

  // Neither side made a second, upper-case copy of a folder or file.
  EXPECT_EQ(board_.entries("c/bbs"),
            (std::vector<std::string>{"data", "syspaths.cfg"}));
  EXPECT_EQ(board_.entries("c/bbs/data"),
            (std::vector<std::string>{"userfile.dat", "userfile.idx"}));
}

// A board that reads a user's record at logon, keeps USERFILE.DAT open, and
// writes the whole record back at logoff; kelpie changes a field of that user
// in between. Before the write-back the DOS program reads the field through
// the open file, and again after closing and opening the file.
TEST_F(BesideDosbox, HeldOpenFileGivesStaleBytesAndWriteBackUndoesAChange) {
  Dosbox dosbox(dosbox_, board_,
                "M O K 2 R 2 197 2 F READY G GO R 2 197 2 C O R 2 197 2 "
                "P 2 C");
  dosbox.wait_for("READY");
  Result r = kelpie({"2", "=10", "99"});
  EXPECT_EQ(r.out, updated(10));
  EXPECT_EQ(field(2, 10), int16_bytes(99));
  dosbox.signal("GO");
  dosbox.finish();

  std::string reads = board_.read("c/OUT.BIN");
  ASSERT_EQ(reads.size(), 6u);
  EXPECT_EQ(reads.substr(0, 2), int16_bytes(-7));
  // Measured with DOSBox 0.74-3: reading the field again through the handle
  // it held open, after seeking back, the DOS program still gets the old
  // bytes, not the ones kelpie wrote.
  EXPECT_EQ(reads.substr(2, 2), int16_bytes(-7))
      << "DOSBox now gives a held-open file fresh bytes";
  // Once it has closed the file and opened it again, it reads the change.
  EXPECT_EQ(reads.substr(4), int16_bytes(99));
  // The whole record written back holds the old value: kelpie's change is
  // gone, from the file and from what kelpie shows.
  EXPECT_EQ(field(2, 10), int16_bytes(-7));
  EXPECT_EQ(kelpie({"2", ":10"}).out, "0 -7\n");
}

// The other way round: the DOS program writes a field and keeps the file
// open for a while before it closes it.
TEST_F(BesideDosbox, WriteThroughHeldOpenFileReachesTheHostOnClose) {
  Dosbox dosbox(dosbox_, board_,
                "M O W 2 197 3412 F READY G GO C F CLOSED G END");
  dosbox.wait_for("READY");
  // Measured with DOSBox 0.74-3: while the file stays open, the write has
  // not reached the host's file, and kelpie shows the old value.
  EXPECT_EQ(kelpie({"2", ":10"}).out, "0 -7\n")
      << "DOSBox now passes a write on before the file is closed";
  EXPECT_EQ(field(2, 10), int16_bytes(-7));
  dosbox.signal("GO");
  dosbox.wait_for("CLOSED");
  EXPECT_EQ(kelpie({"2", ":10"}).out, "0 4660\n");
  EXPECT_EQ(field(2, 10), int16_bytes(0x1234));
  dosbox.signal("END");
  dosbox.finish();
}

}  // namespace
}  // namespace kelpie::testing
