/*
 * Turns a list of batch lines and program runs into one QEMU boot of FreeDOS, and turns the disks
 * it leaves back into host files. The run methods number each run, write its request into the
 * staging folder `dir_`/a and add a line to `batch_`. boot() then builds the disk images from that
 * folder and the board, polls QEMU's debug output until the machine ends, is cut or runs late, and
 * unpacks A: and C: again. result(), file_a() and errorlevel() only read the unpacked A: folder,
 * so they mean something only after boot(). The helpers above the class drive host tools and throw
 * when a step that must work fails.
 */
#include "freedos_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "arg_vector.h"
#include "child_process.h"
#include "dos_runner_files.h"
#include "dosbox_runner.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

namespace {

using dos_runner::read_file;
using dos_runner::stream_letter;
using dos_runner::upper;
using dos_runner::write_file;

// A hard disk image this large gets the BIOS geometry of 255 heads and 63
// sectors, which the partition table is written with; the file is sparse.
constexpr long long DISK_BYTES = 520LL << 20;
// The partition starts 1 MiB in (sector 2048), as mtools' "@@1M" finds it.
constexpr int PARTITION_SECTOR = 2048;
// The status QEMU ends with when QUIT.COM has written its byte (10h).
constexpr int QUIT_STATUS = 0x10 * 2 + 1;
// The most bytes of a request that RUNONE.COM reads (its REQUEST_SIZE).
constexpr std::size_t REQUEST_MAX = 8192;
// The highest errorlevel that record_errorlevel tells apart.
constexpr int ERRORLEVEL_MAX = 10;

// A program on the PATH, or in the system's own folders (sfdisk and
// mkfs.fat live there, off an ordinary user's PATH); "" when there is none.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream entries(std::string(path != nullptr ? path : "") +
                             ":/usr/sbin:/sbin");
  // An empty entry stands for the current folder, as a shell takes it. The two system folders come
  // last, so a program of the same name on the user's PATH wins.
  for (std::string dir; std::getline(entries, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct ToolResult {
  int status;
  std::string out, err;
};

// Runs a tool of the host (mtools, mkfs.fat, a shell) to its end.
ToolResult tool(const std::vector<std::string>& argv,
                bool must_succeed = true) {
  Launch launch;
  // A name with a slash is run as it stands; any other is looked up by on_path(), which also finds
  // tools that the PATH handed to the child does not cover.
  launch.exec_path =
      argv[0].find('/') == std::string::npos ? on_path(argv[0]) : argv[0];
  if (launch.exec_path.empty())
    throw std::runtime_error(argv[0] + " is not on the PATH");
  launch.argv = argv;
  const char* path = std::getenv("PATH");
  launch.env = {std::string("PATH=") + (path != nullptr ? path : ""),
                "MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1"};
  launch.cwd = fs::temp_directory_path().string();
  Result r = start_process(launch, {.env = launch.env, .deadline_seconds = 60});
  // Callers that pass `must_succeed` as false judge the status themselves; for the others a
  // failure ends here, with the whole command and both its outputs in the message.
  if (must_succeed && r.status != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error(line + "failed (" + std::to_string(r.status) +
                             "): " + r.err + r.out);
  }
  return {r.status, r.out, r.err};
}

// A sparse hard disk image with one FAT partition from sector 2048:
// `partition_kib` KiB of it (0: the whole disk, FAT16).
void make_disk(const std::string& image, int partition_kib) {
  { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
  // The file was emptied just above, so growing it gives zeros throughout: nothing of an earlier
  // boot's disk shows through, and the host need not store the blank space.
  fs::resize_file(image, static_cast<std::uintmax_t>(DISK_BYTES));
  // sfdisk counts in sectors of 512 bytes, two to a KiB: a `partition_kib` of 1024 gives
  // "start=2048, size=2048, type=01", a FAT12 partition. Without a size the partition takes the
  // rest of the disk, as type 06, FAT16.
  std::string table = "start=" + std::to_string(PARTITION_SECTOR);
  if (partition_kib > 0)
    table += ", size=" + std::to_string(partition_kib * 2) + ", type=01";
  else
    table += ", type=06";
  // The image becomes the script's $0 and sfdisk's path its $1, so neither path is parsed by the
  // shell, whatever blanks or quotes it holds.
  tool({"/bin/sh", "-c", "echo '" + table + "' | \"$1\" -q \"$0\"", image,
        on_path("sfdisk")});
  // The file system must start where the table says the partition does, hence the same sector
  // number in both. The last argument, when given, is the size in KiB, not in sectors.
  std::vector<std::string> mkfs{"mkfs.fat",
                                "-F",
                                partition_kib > 0 ? "12" : "16",
                                "--offset",
                                std::to_string(PARTITION_SECTOR),
                                image};
  if (partition_kib > 0) mkfs.push_back(std::to_string(partition_kib));
  tool(mkfs);
}

// The free bytes of an mtools drive, as `mdir` reports them.
long long free_bytes(const std::string& drive) {
  ToolResult r = tool({"mdir", "-i", drive, "::/"});
  std::size_t at = r.out.find(" bytes free");
  if (at == std::string::npos)
    throw std::runtime_error("mdir gave no free space: " + r.out);
  // mdir groups the digits with blanks, so all digits between the line's start and the words are
  // joined: "1 024 000 bytes free" gives 1024000. If the words stand on the first line, rfind()
  // gives npos, and npos + 1 wraps to 0, the start of the text.
  std::size_t from = r.out.rfind('\n', at);
  std::string digits;
  for (std::size_t i = from + 1; i < at; ++i)
    if (std::isdigit(static_cast<unsigned char>(r.out[i]))) digits += r.out[i];
  return std::stoll(digits);
}

// Copies every entry of `folder` onto the root of the mtools drive.
void copy_in(const std::string& drive, const std::string& folder) {
  std::vector<std::string> argv{"mcopy", "-s", "-Q", "-i", drive};
  for (const auto& entry : fs::directory_iterator(folder))
    argv.push_back(entry.path().string());
  // Five words are the bare command, so the folder was empty; mcopy would fail with nothing to
  // copy, and a blank disk is already right.
  if (argv.size() == 5) return;
  argv.push_back("::/");
  tool(argv);
}

// Whether the drive's root holds anything.
bool has_entries(const std::string& drive) {
  // mdir may fail on a root with nothing in it, so a failure is not thrown but counts as no
  // entries.
  ToolResult r = tool({"mdir", "-b", "-i", drive, "::/"}, false);
  return r.status == 0 && r.out.find_first_not_of(" \r\n") != std::string::npos;
}

// The name of the running test, for its evidence.
std::string test_name() {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) +
                                           "." + info->name()
                                     : "boot";
  // The name becomes a file name, so the slashes of a parameterised test must go: "A/Suite.Case/0"
  // becomes "A_Suite.Case_0".
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  return name;
}

// Sends one command to QEMU's monitor.
bool monitor(const std::string& socket_path, const std::string& command) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  // The path needs room for its closing NUL as well, so one that fills `sun_path` exactly is
  // refused too, rather than cut short by snprintf.
  if (socket_path.size() >= sizeof address.sun_path) {
    close(fd);
    return false;
  }
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                socket_path.c_str());
  bool sent =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const std::string line = command + "\n";
  if (sent)
    sent = write(fd, line.data(), line.size()) ==
           static_cast<ssize_t>(line.size());
  // The monitor answers after its banner; reading it shows the command has
  // been taken before the socket goes.
  char answer[512];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::string seen;
  // With a blocking socket a silent monitor would hold read() past the two seconds. The loop wants
  // a prompt after the command's own echo, since the banner's prompt comes before the command is
  // taken. Running out of time does not change the answer: true means that the command was written
  // whole.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (sent && std::chrono::steady_clock::now() < until &&
         seen.find("(qemu)", seen.find(command)) == std::string::npos) {
    ssize_t n = read(fd, answer, sizeof answer);
    if (n > 0)
      seen.append(answer, static_cast<std::size_t>(n));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(fd);
  return sent;
}

}  // namespace

std::string freedos_image() {
  const char* named = std::getenv("KELPIE_FREEDOS_IMG");
  std::string image =
      named != nullptr && *named != '\0' ? named : KELPIE_FREEDOS_DEFAULT_IMG;
  return fs::is_regular_file(image) ? image : "";
}

bool freedos_required() {
  const char* required = std::getenv("KELPIE_FREEDOS_REQUIRED");
  return required != nullptr && *required != '\0';
}

// The checks run from the broadest to the narrowest and the first that fails gives the reason, so
// a later one is not reported until the earlier ones hold.
std::string freedos_missing() {
  // The expected texts are the fixture's, which end lines as the runner
  // says.
  if (runner() != Runner::FREEDOS)
    return "KELPIE_RUNNER is not \"freedos\" (ctest sets it)";
  if (freedos_image().empty()) {
    const char* named = std::getenv("KELPIE_FREEDOS_IMG");
    return std::string("no FreeDOS boot floppy (") +
           (named != nullptr && *named != '\0'
                ? std::string("KELPIE_FREEDOS_IMG=") + named
                : std::string(KELPIE_FREEDOS_DEFAULT_IMG)) +
           " is not a file)";
  }
  for (const char* program :
       {"qemu-system-i386", "mcopy", "sfdisk", "mkfs.fat"})
    if (on_path(program).empty())
      return std::string(program) + " is not on the PATH";
  if (std::string(KELPIE_FREEDOS_PROGRAMS).empty())
    return "the DOS programs of the tests were not built (no nasm)";
  return "";
}

// `board_` is only a reference: the board must outlive this object, since boot() reads its folder
// and then rewrites it.
FreeDos::FreeDos(const TempBoard& board) : board_(board) {
  std::string tmpl =
      (fs::temp_directory_path() / "kelpie-qemu-XXXXXX").string();
  // mkdtemp() writes the chosen letters over the XXXXXX in place, so `tmpl` holds the real name
  // afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  // The monitor's socket is named in it, and a socket's name is short.
  if (dir_.size() + sizeof "/MON.SOCK" > sizeof(sockaddr_un{}.sun_path)) {
    // A constructor that throws gets no destructor call, so the new folder has to be removed here.
    // The sizeof in the test counts the closing NUL: "/MON.SOCK" takes 10 bytes, and with Linux's
    // 108-byte `sun_path` the folder's name may have 98.
    fs::remove(dir_);
    throw std::runtime_error(
        "the temporary folder's name is too long for QEMU's monitor socket: " +
        dir_);
  }
  fs::create_directory(dir_ + "/a");
}

FreeDos::~FreeDos() {
  const char* keep = std::getenv("KELPIE_FREEDOS_KEEP");
  if (keep != nullptr && *keep != '\0') {
    std::fprintf(stderr, "FreeDOS disks kept in %s\n", dir_.c_str());
    return;
  }
  // The error code form keeps a failed removal from throwing out of a destructor.
  std::error_code error;
  fs::remove_all(dir_, error);
}

void FreeDos::config(const std::string& line) {
  config_.push_back(line);
}

void FreeDos::line(const std::string& text) {
  batch_.push_back(text);
}

std::string FreeDos::name(int run, const char* ext) const {
  char n[32];
  // One letter and seven digits fill a DOS name's eight places: run 12 gives K0000012.REQ.
  // RUNONE.COM gets the same seven digits on its command line, so the two formats must change
  // together.
  std::snprintf(n, sizeof n, "K%07d.%s", run, ext);
  return n;
}

int FreeDos::run(const std::vector<std::string>& args,
                 const RunOptions& options) {
  return run_started_by("", args, options);
}

int FreeDos::run_holding(const HeldFile& held,
                         const std::vector<std::string>& args,
                         const RunOptions& options) {
  // `written` takes precedence over `given_up_at_third_try`, as it implies giving up the lock.
  // Deny-write on C:\DATA\USERFILE.DAT with 10 bytes locked from 0 gives "A:\LOCKER.COM W
  // C:\DATA\USERFILE.DAT 0 10 "; with `written` the first word is "WC", and the place and the
  // bytes follow the length. The closing blank parts it from the RUNONE.COM command that is
  // appended.
  const char* given_up = !held.written.empty()        ? "C "
                         : held.given_up_at_third_try ? "R "
                                                      : " ";
  std::string locker = std::string("A:\\LOCKER.COM ") +
                       (held.deny_write ? "W" : "N") + given_up + held.name +
                       " " + std::to_string(held.lock_offset) + " " +
                       std::to_string(held.lock_length) + " ";
  if (!held.written.empty())
    locker += std::to_string(held.written_at) + " " + held.written + " ";
  return run_started_by(locker, args, options);
}

int FreeDos::run_pressing_ctrl_c(int writes,
                                 const std::vector<std::string>& args,
                                 const RunOptions& options,
                                 const std::string& file) {
  return run_started_by("A:\\CTRLC.COM " + std::to_string(writes) +
                            (file.empty() ? "" : ":" + file) + " ",
                        args, options);
}

int FreeDos::run_started_by(const std::string& starter,
                            const std::vector<std::string>& args,
                            const RunOptions& options) {
  // Numbers start at 1 and go on across next_boot(), so the files of a later boot's runs do not
  // overwrite those of an earlier one. result() finds a run's options at index `number` - 1.
  const int number = ++count_;
  const std::string program =
      options.argv0.empty() ? std::string("A:\\KELPIE.EXE") : options.argv0;
  std::string tail = dos_command_line(args);
  std::vector<std::string> env = options.env;
  // CMDLINE has to be made from the tail while it is still whole, so this comes before the cut.
  // One that the test set itself is left alone, even if it says something else.
  if (tail.size() > DOS_TAIL_MAX) {
    bool has_cmdline = false;
    for (const std::string& e : env)
      has_cmdline = has_cmdline || e.rfind("CMDLINE=", 0) == 0;
    if (!has_cmdline) env.push_back("CMDLINE=" + program + tail);
    tail.resize(DOS_TAIL_MAX);
  }
  std::string folder = "C:\\" + options.cwd;
  for (char& c : folder)
    if (c == '/') c = '\\';
  // The request is a row of NUL-ended strings: an empty one, the three stream letters, the folder,
  // the program, the tail and then each environment entry. One more NUL closes the environment, as
  // in a DOS environment block. RUNONE.COM reads them by position, so the order must stay as it
  // is.
  std::string request;
  for (const std::string& s :
       {std::string(),
        std::string{options.in == Stream::CLOSED ? 'C' : 'N',
                    stream_letter(options.out, false),
                    stream_letter(options.err, true)},
        folder, program, tail})
    request += s + '\0';
  for (const std::string& e : env) request += e + '\0';
  request += '\0';
  if (request.size() >= REQUEST_MAX)
    throw std::runtime_error("the run's command line and environment take " +
                             std::to_string(request.size()) +
                             " bytes, more than RUNONE.COM reads");
  // The request waits in the staging folder; boot() copies all of that folder to A:, where
  // RUNONE.COM looks for it.
  write_file(dir_ + "/a/" + name(number, "REQ"), request);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", number);
  batch_.push_back(starter + "A:\\RUNONE.COM " + digits);
  runs_.push_back(options);
  return number;
}

// Only the batch lines go. `count_` and `runs_` must stay, or new runs would take old numbers and
// result() would read the wrong options.
void FreeDos::next_boot() {
  batch_.clear();
}

void FreeDos::record_errorlevel(const std::string& name) {
  // FreeCOM opens a line's output before it tests the line's IF, so each
  // test writes a file of its own: NAME.Ln holds a word when the
  // errorlevel is n or more, and nothing otherwise.
  for (int n = 0; n <= ERRORLEVEL_MAX; ++n)
    batch_.push_back("IF ERRORLEVEL " + std::to_string(n) +
                     " ECHO at least > A:\\" + upper(name) + ".L" +
                     std::to_string(n));
}

BootResult FreeDos::boot(const BootOptions& options) {
  BootResult result;
  const std::string floppy = dir_ + "/A.IMG", disk = dir_ + "/C.IMG",
                    second = dir_ + "/D.IMG";
  const std::string a = floppy, c = disk + "@@1M", d = second + "@@1M";

  // Drive A: the floppy's copy, with this boot's batch file and programs.
  fs::copy_file(freedos_image(), floppy, fs::copy_options::overwrite_existing);
  // copy_file() takes the source's mode along, and a read-only floppy image would give a copy that
  // neither mcopy nor QEMU could write.
  fs::permissions(floppy, fs::perms::owner_read | fs::perms::owner_write);
  std::string autoexec = "@ECHO OFF\r\nSET PATH=A:\\FDOS\r\nC:\r\nCD \\\r\n";
  for (const std::string& l : batch_) autoexec += l + "\r\n";
  autoexec += "A:\\QUIT.COM\r\n";
  write_file(dir_ + "/a/AUTOEXEC.BAT", autoexec);
  if (!config_.empty()) {
    // The floppy's own CONFIG.SYS is read from the fresh copy, before the staging folder goes onto
    // it, so a second boot of the same machine does not add the `config_` lines twice.
    tool({"mcopy", "-n", "-i", a, "::/CONFIG.SYS", dir_ + "/CONFIG.SYS"});
    std::string config = read_file(dir_ + "/CONFIG.SYS");
    if (!config.empty() && config.back() != '\n') config += "\r\n";
    for (const std::string& l : config_) config += l + "\r\n";
    write_file(dir_ + "/a/CONFIG.SYS", config);
  }
  // (A machine's later boot finds its last boot's files there.)
  const auto replace = fs::copy_options::overwrite_existing;
  fs::copy_file(program_under_test(false), dir_ + "/a/KELPIE.EXE", replace);
  for (const char* program :
       {"RUNONE.COM", "LOCKER.COM", "CTRLC.COM", "MARKS.COM", "QUIT.COM"})
    fs::copy_file(std::string(KELPIE_FREEDOS_PROGRAMS) + "/" + program,
                  dir_ + "/a/" + program, replace);
  {
    // Everything in the staging folder goes along, the answers of earlier boots included, so those
    // runs' results can still be read after this boot. The -o lets AUTOEXEC.BAT and CONFIG.SYS
    // replace the floppy's own without a question.
    std::vector<std::string> argv{"mcopy", "-o", "-i", a};
    for (const auto& entry : fs::directory_iterator(dir_ + "/a"))
      argv.push_back(entry.path().string());
    argv.push_back("::/");
    tool(argv);
  }

  // Drive C: the board, or the disk as the last boot left it; drive D: a
  // full disk when asked.
  if (!options.same_disk) {
    make_disk(disk, 0);
    copy_in(c, board_.root());
  } else if (!fs::is_regular_file(disk)) {
    throw std::runtime_error("no earlier boot left a disk to boot on again");
  }
  if (options.full_disk) {
    make_disk(second, options.full_disk_kib);
    // Free space comes in whole clusters, so one file of exactly that size takes them all; the
    // second free_bytes() call proves it before a test relies on it.
    const long long space = free_bytes(d);
    {
      std::ofstream fill(dir_ + "/FILL.BIN", std::ios::binary);
      fs::resize_file(dir_ + "/FILL.BIN", static_cast<std::uintmax_t>(space));
    }
    tool({"mcopy", "-i", d, dir_ + "/FILL.BIN", "::/FILL.BIN"});
    if (free_bytes(d) != 0)
      throw std::runtime_error("the full disk still has room");
  }

  // QEMU, until QUIT.COM ends it or the deadline passes.
  const std::string debug = dir_ + "/DEBUG.TXT", socket = dir_ + "/MON.SOCK",
                    log = dir_ + "/qemu.log";
  // -no-reboot makes a restart of the guest end QEMU, so it shows up as a wrong status and not as
  // a second run of the batch file. The floppy drive without a file is B:, with no disk in it.
  std::vector<std::string> words{
      on_path("qemu-system-i386"),
      "-m",
      "16",
      "-display",
      "none",
      "-no-reboot",
      "-nic",
      "none",
      "-drive",
      "file=" + floppy + ",format=raw,if=floppy,index=0",
      "-drive",
      "if=floppy,index=1",
      "-drive",
      "file=" + disk + ",format=raw,if=ide,index=0"};
  if (options.full_disk) {
    words.push_back("-drive");
    words.push_back("file=" + second + ",format=raw,if=ide,index=1");
  }
  for (const std::string& w : std::vector<std::string>{
           "-boot", "a", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
           "-debugcon", "file:" + debug, "-monitor",
           "unix:" + socket + ",server,nowait"})
    words.push_back(w);
  ArgVector argv(words);
  const char* path = std::getenv("PATH");
  ArgVector envp(
      {std::string("PATH=") + (path != nullptr ? path : ""), "HOME=" + dir_});
  pid_t pid = dos_runner::start_emulator(argv, envp, dir_, log);
  const auto started = std::chrono::steady_clock::now();
  const auto until = started + std::chrono::seconds(options.deadline_seconds);
  auto since_start = [&started](std::chrono::steady_clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - started)
            .count());
  };
  // The clock's zero point stands for "HELD not seen yet".
  std::chrono::steady_clock::time_point held_at{};
  bool key_sent = false;
  int status = 0;
  bool ended = false;
  while (!ended) {
    // The end is looked for first, so a mark that appears only between the last look and QEMU's
    // end is in `result.debug` but gets no time.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::string said = read_file(debug);
    // The whole debug file is read anew on each turn, so the test for a negative time keeps the
    // first sighting. Waiting for the newline keeps a half-written word from counting.
    if (result.start_seen_ms < 0 && said.find("START\n") != std::string::npos)
      result.start_seen_ms = since_start(now);
    if (result.end_seen_ms < 0 && said.find("ERRORLEVEL ") != std::string::npos)
      result.end_seen_ms = since_start(now);
    if (options.ctrl_c_when_held && !key_sent) {
      if (held_at == std::chrono::steady_clock::time_point{} &&
          said.find("HELD\n") != std::string::npos)
        held_at = now;
      // With HELD seen at 2000 ms and a delay of 3000, the key is sent at the first look from 5000
      // ms on. If monitor() fails, `key_sent` stays false and the next turn tries again.
      if (held_at != std::chrono::steady_clock::time_point{} &&
          now - held_at >= std::chrono::milliseconds(options.ctrl_c_delay_ms))
        key_sent = monitor(socket, "sendkey ctrl-c");
    }
    // With START seen at 4000 ms and a cut after 250, the first look from 4250 ms on kills QEMU.
    // The negative pid names a process group, which the emulator must therefore lead. waitpid()
    // then makes sure that it is gone before mtools reads its disk.
    if (options.cut_after_start_ms >= 0 && result.start_seen_ms >= 0 &&
        since_start(now) - result.start_seen_ms >= options.cut_after_start_ms) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.cut = true;
      break;
    }
    if (now > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.debug = read_file(debug);
  if (result.cut) {
    result.why = "QEMU was cut off " +
                 std::to_string(options.cut_after_start_ms) +
                 " ms after the start, as asked";
  } else if (!ended) {
    // The evidence: DOS's screen as it stands, kept beyond the test.
    fs::path keep = fs::temp_directory_path() / "kelpie-freedos-evidence";
    fs::create_directories(keep);
    const std::string shot = (keep / (test_name() + ".ppm")).string();
    // The wait below goes by the file's existence, so a picture from an earlier run of this test
    // must go first. The screendump has to come before the kill; it gets up to 100 waits of 20 ms,
    // two seconds.
    fs::remove(shot);
    monitor(socket, "screendump " + shot);
    for (int i = 0; i < 100 && !fs::exists(shot); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.evidence = fs::exists(shot) ? shot : "";
    result.why =
        "FreeDOS did not reach the batch file's end within " +
        std::to_string(options.deadline_seconds) + " s; its screen: " +
        (result.evidence.empty() ? "(no screendump)" : result.evidence);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != QUIT_STATUS) {
    result.why = "QEMU ended with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                 ": " + read_file(log);
  } else {
    // Only the exit device's status proves that the batch file reached QUIT.COM: the byte 10h, 16,
    // comes out as 16 * 2 + 1 = 33, while a QEMU that ends by itself normally gives 0.
    result.finished = true;
  }
  // A test that asked for Ctrl-C proves nothing without it, so the boot counts as unfinished even
  // when the batch file ran to its end.
  if (options.ctrl_c_when_held && !key_sent) {
    result.finished = false;
    result.why += (result.why.empty() ? "" : "; ") +
                  std::string(
                      "no Ctrl-C was typed: LOCKER.COM did not say "
                      "HELD in time");
  }

  // What the runs left on A:, and drive C: back into the board.
  fs::remove_all(dir_ + "/a");
  fs::create_directory(dir_ + "/a");
  // (FDOS, a folder, is passed over.)
  tool({"mcopy", "-n", "-i", a, "::/*", dir_ + "/a/"}, false);
  // The board is emptied first, so that a file deleted under DOS is gone on the host as well.
  for (const auto& entry : fs::directory_iterator(board_.root()))
    fs::remove_all(entry.path());
  if (has_entries(c)) {
    // A disk that a cut left may hold what mtools cannot read: it reads
    // what it can.
    ToolResult r =
        tool({"mcopy", "-s", "-n", "-i", c, "::/*", board_.root() + "/"},
             !result.cut);
    // This is reached with a failure only after a cut; otherwise tool() has already thrown. What
    // could be read is kept, and the note goes into `why`.
    if (r.status != 0)
      result.why += "; mtools could not read all of drive C: " + r.err;
  }
  return result;
}

Result FreeDos::result(int run) const {
  Result r;
  const std::string answer = read_file(dir_ + "/a/" + name(run, "ANS"));
  // An answer is three bytes, an X first and the errorlevel second. A missing or shorter file
  // means that the run did not end, or that no boot has run it yet.
  if (answer.size() != 3 || answer[0] != 'X') {
    r.timed_out = true;
    return r;
  }
  const RunOptions& options = runs_.at(static_cast<std::size_t>(run - 1));
  // Without the cast an errorlevel above 127 could come out negative where char is signed: C8h
  // must give 200.
  r.status = static_cast<unsigned char>(answer[1]);
  if (options.out == Stream::PIPE)
    r.out = read_file(dir_ + "/a/" + name(run, "OUT"));
  if (options.err == Stream::PIPE)
    r.err = read_file(dir_ + "/a/" + name(run, "ERR"));
  return r;
}

std::string FreeDos::file_a(const std::string& name) const {
  return read_file(dir_ + "/a/" + upper(name));
}

// The highest file with a word in it wins. After errorlevel 3, .L0 to .L3 hold the word and .L4 to
// .L10 are empty, so the answer is 3; after 12 all eleven hold it, and the answer is 10.
int FreeDos::errorlevel(const std::string& name) const {
  int level = -1;
  for (int n = 0; n <= ERRORLEVEL_MAX; ++n)
    if (!file_a(name + ".L" + std::to_string(n)).empty()) level = n;
  return level;
}

}  // namespace kelpie::testing
