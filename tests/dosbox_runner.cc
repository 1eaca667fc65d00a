/*
 * Runs one command line of the program under test inside DOSBox and hands back its output, error
 * text and errorlevel as a Result. run_in_dosbox packs the run into a block of zero-terminated
 * strings, and the process-wide Session passes that block to RUNNER.COM as a file in a shared
 * folder, then polls for the answer file. The emulator starts at the first need and serves later
 * runs too, until it hangs, ends or the test process exits. A mutex lets one request through at a
 * time, since folder, process id and request number are shared state.
 */
#include "dosbox_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "arg_vector.h"
#include "child_process.h"
#include "dos_runner_files.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

namespace {

using dos_runner::read_file;
using dos_runner::stream_letter;
using dos_runner::upper;
using dos_runner::write_file;

// The most bytes of a request that RUNNER.COM reads (its REQUEST_SIZE).
constexpr std::size_t REQUEST_MAX = 8192;

// The longest a run inside the emulator may take, whatever its options say.
constexpr auto DOS_DEADLINE = std::chrono::seconds(10);

// How long the emulator may take to start the runner.
constexpr auto START_TIME = std::chrono::seconds(30);

// One emulator with RUNNER.COM inside, and its session folder (drive C).
// A process that was forked from the one that started an emulator starts
// its own: the runner answers one host only.
class Session {
 public:
  ~Session() { stop(); }

  // The answer to one request (the bytes of a Knnnnnnn.REQ), with the
  // run's standard output and error.
  struct Answer {
    // The answer is three bytes. 'X' first means the program ran, and the second byte is its
    // errorlevel; otherwise the second byte is a DOS error, and a third byte 'D' says that
    // entering the folder failed.
    std::string answer, out, err;
    bool timed_out = false;
  };

  Answer ask(const std::string& request, std::chrono::seconds deadline) {
    std::lock_guard<std::mutex> hold(mutex_);
    // An emulator that has ended (its runner idle too long, or the thread
    // that started it gone) is started anew, and a request that it ended
    // under is asked once more.
    for (int attempt = 0;; ++attempt) {
      if (!running()) start();
      Answer a;
      switch (exchange(request, deadline, &a)) {
        case Exchange::ANSWERED:
          return a;
        case Exchange::TIMED_OUT:
          // The hung program still occupies the emulator, so the whole session goes; the next
          // request starts a fresh one.
          stop();
          a.timed_out = true;
          return a;
        case Exchange::ENDED:
          // The log is read while its folder still exists: stop() would remove it. After this
          // throw, the next request finds no running emulator and start() clears the old folder.
          if (attempt > 0)
            throw std::runtime_error(
                "DOSBox ended during a run; its output:\n" +
                read_file(dir_ + "/dosbox.log"));
          stop();
          break;
      }
    }
  }

  // The program under test as drive C holds it.
  const std::string& program() {
    std::lock_guard<std::mutex> hold(mutex_);
    // program_ gets its value in start(), so asking for the name may launch the emulator.
    if (!running()) start();
    return program_;
  }

 private:
  enum class Exchange { ANSWERED, TIMED_OUT, ENDED };

  bool running() {
    // After a fork the child inherits pid_, but the emulator is not its child and cannot be waited
    // for, so it counts as not running here.
    if (pid_ <= 0 || owner_ != getpid()) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the process, and the system may reuse its id; forgetting it keeps
      // stop() from signalling a stranger.
      pid_ = -1;
      return false;
    }
    return true;
  }

  std::string name(const char* ext) const {
    char n[32];
    // Request 1 gives "/K0000001.REQ": a letter and seven digits fill the eight characters that
    // DOS allows.
    std::snprintf(n, sizeof n, "/K%07ld.%s", number_, ext);
    return dir_ + n;
  }

  Exchange exchange(const std::string& request, std::chrono::seconds deadline,
                    Answer* a) {
    auto until = std::chrono::steady_clock::now() + deadline;
    // The request is written under another extension and then renamed, so that the runner cannot
    // pick up a half-written file.
    write_file(name("TMP"), request);
    if (rename(name("TMP").c_str(), name("REQ").c_str()) != 0)
      throw std::runtime_error("cannot rename " + name("TMP"));
    const std::string answer = name("ANS");
    // The answer file is the signal that the run is over; the reads below rely on the output files
    // being complete once it appears.
    for (long spins = 0; access(answer.c_str(), F_OK) != 0; ++spins) {
      if (std::chrono::steady_clock::now() > until) return Exchange::TIMED_OUT;
      // Checking the process on every 64th pass, about every 13 ms or more, spares a system call
      // per poll yet notices a dead emulator long before the deadline.
      if (spins % 64 == 0 && !running()) return Exchange::ENDED;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    a->answer = read_file(answer);
    a->out = read_file(name("OUT"));
    a->err = read_file(name("ERR"));
    for (const char* ext : {"REQ", "ANS", "OUT", "ERR"})
      unlink(name(ext).c_str());
    ++number_;
    return Exchange::ANSWERED;
  }

  void start() {
    const char* dosbox = std::getenv("KELPIE_DOSBOX");
    if (dosbox == nullptr || *dosbox == '\0')
      throw std::runtime_error("KELPIE_DOSBOX is not set");
    if (std::string(KELPIE_DOS_RUNNER).empty())
      throw std::runtime_error(
          "RUNNER.COM was not built (nasm was not found when the build was "
          "configured)");
    // A forked process, which ends without cleaning up, keeps its session
    // inside its parent's, which the parent removes.
    fs::path parent_dir = fs::temp_directory_path();
    // stop() clears dir_, so a folder still owned here belongs to an emulator that ended by
    // itself. The error code keeps a failed removal from throwing.
    if (!dir_.empty() && owner_ == getpid()) {
      std::error_code error;
      fs::remove_all(dir_, error);
    } else if (!dir_.empty()) {
      parent_dir = dir_;
    }
    std::string tmpl = (parent_dir / "kelpie-dos-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    // The owner must be set before the emulator starts, because running() and stop() ignore a
    // process id that belongs to another owner.
    owner_ = getpid();
    number_ = 1;
    fs::create_directory(dir_ + "/home");
    write_file(dir_ + "/dosbox.conf", DOSBOX_CONF);
    fs::copy_file(KELPIE_DOS_RUNNER, dir_ + "/RUNNER.COM");
    const std::string& binary = program_under_test(false);
    std::string base = upper(fs::path(binary).filename().string());
    const std::string stem = fs::path(base).stem().string();
    // extension() includes the dot, so 4 allows ".EXE"; KELPIE.EXE passes with a stem of 6.
    if (stem.empty() || stem.size() > 8 ||
        fs::path(base).extension().string().size() > 4)
      throw std::runtime_error("DOS cannot start " + binary +
                               ": its name is no 8.3 name");
    fs::copy_file(binary, dir_ + "/" + base);
    program_ = "C:\\" + base;

    // execve searches no PATH, so KELPIE_DOSBOX must hold a path, and a relative one would be
    // resolved from the session folder. The final "exit" ends the emulator once the runner
    // returns.
    ArgVector argv({dosbox, "-conf", dir_ + "/dosbox.conf", "-noconsole", "-c",
                    "mount c \"" + dir_ + "\"", "-c", "c:", "-c", "RUNNER",
                    "-c", "exit"});
    const char* path = std::getenv("PATH");
    // The environment is built afresh: the dummy SDL drivers need no display or sound device, and
    // HOME keeps the emulator away from the user's own settings.
    ArgVector envp({"HOME=" + dir_ + "/home", "SDL_VIDEODRIVER=dummy",
                    "SDL_AUDIODRIVER=dummy",
                    std::string("PATH=") + (path != nullptr ? path : "")});
    std::string log = dir_ + "/dosbox.log";
    pid_ = dos_runner::start_emulator(argv, envp, dir_, log);
    auto until = std::chrono::steady_clock::now() + START_TIME;
    while (access((dir_ + "/READY.TXT").c_str(), F_OK) != 0) {
      if (!running() || std::chrono::steady_clock::now() > until) {
        // The log has to be read before stop() deletes the folder it lies in.
        std::string output = read_file(log);
        stop();
        throw std::runtime_error(
            "DOSBox did not start the DOS runner; its output:\n" + output);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Ends the emulator: asked first, then killed.
  void stop() {
    if (pid_ > 0 && owner_ == getpid()) {
      // The negative id signals the whole process group that start_emulator made, including
      // anything the emulator itself started.
      kill(-pid_, SIGTERM);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      int status = 0;
      while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > until) {
          kill(-pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    pid_ = -1;
    // A forked process merely forgets an inherited folder, which its parent may still be using.
    if (!dir_.empty() && owner_ == getpid()) {
      std::error_code error;
      fs::remove_all(dir_, error);
    }
    dir_.clear();
  }

  std::mutex mutex_;
  std::string dir_, program_;
  pid_t pid_ = -1, owner_ = -1;
  long number_ = 1;
};

Session& session() {
  static Session s;
  return s;
}

// A DOS path on BOARD_DRIVE for a folder of the board ("" is its root).
std::string board_folder(const std::string& rel) {
  // With drive D, "HERE/BIN" becomes "D:\HERE\BIN".
  std::string dos = std::string(1, BOARD_DRIVE) + ":\\" + rel;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

}  // namespace

// Each argument brings its own leading space, as in a DOS command tail: "User 2" takes 9 bytes
// with its quotes, and 39 times ":0" takes 117, together 126.
std::string dos_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    line += ' ';
    // An empty argument needs quotes too, or it would vanish between two spaces. Backslashes in an
    // unquoted argument stay as they are.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are special only before a quote: there they are doubled and one more escapes
      // the quote, so one backslash and a quote become three backslashes and a quote. Before other
      // characters they are kept singly.
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Backslashes at the end stand before the closing quote, so they are doubled to keep it from
    // being read as escaped.
    line.append(2 * backslashes, '\\');
    line += '"';
  }
  return line;
}

Result run_in_dosbox(const TempBoard& board,
                     const std::vector<std::string>& args,
                     const RunOptions& options) {
  if (options.as_nobody || options.file_size_limit >= 0 ||
      !options.drives.empty())
    throw std::runtime_error(
        "DOS has no other users, no file-size limit and no drives of the "
        "host's: mark the test KELPIE_NOT_ON_DOS");
  const std::string program =
      options.argv0.empty() ? session().program() : options.argv0;
  std::string line = dos_command_line(args);
  std::vector<std::string> env = options.env;
  if (line.size() > DOS_TAIL_MAX) {
    bool has_cmdline = std::any_of(env.begin(), env.end(), [](const auto& e) {
      return e.rfind("CMDLINE=", 0) == 0;
    });
    // CMDLINE takes the whole line, so it must be built before the cut below. A CMDLINE given in
    // the options is left alone, which lets a test pass a wrong one.
    if (!has_cmdline) env.push_back("CMDLINE=" + program + line);
    line.resize(DOS_TAIL_MAX);
  }

  std::string request;
  auto add = [&request](const std::string& s) {
    // Zero bytes separate the strings of the request, so one inside a string would shift all that
    // follow.
    if (s.find('\0') != std::string::npos)
      throw std::runtime_error("a zero byte cannot reach a DOS program");
    request += s;
    request += '\0';
  };
  // The strings go in a fixed order: mount arguments, stream letters, folder, program, command
  // tail, then the environment, which the empty string closes.
  add(std::string(1, BOARD_DRIVE) + " \"" + board.root() + "\"");
  add(std::string{options.in == Stream::CLOSED ? 'C' : 'N',
                  stream_letter(options.out, false),
                  stream_letter(options.err, true)});
  add(board_folder(options.cwd));
  add(program);
  add(line);
  for (const std::string& e : env) add(e);
  add("");
  if (request.size() >= REQUEST_MAX)
    throw std::runtime_error("the run's command line and environment take " +
                             std::to_string(request.size()) +
                             " bytes, more than the DOS runner reads");

  // A run inside the emulator takes milliseconds; one that is still going
  // after DOS_DEADLINE hangs, and ending it there keeps the suite short.
  Session::Answer a = session().ask(
      request,
      std::min(std::chrono::seconds(options.deadline_seconds), DOS_DEADLINE));
  Result result;
  result.timed_out = a.timed_out;
  if (a.timed_out) return result;
  if (a.answer.size() != 3 || a.answer[0] != 'X') {
    const char* step = a.answer.size() == 3 && a.answer[2] == 'D'
                           ? "enter the folder "
                           : "start ";
    throw std::runtime_error(
        std::string("the DOS runner could not ") + step +
        (a.answer.size() == 3 && a.answer[2] == 'D' ? board_folder(options.cwd)
                                                    : program) +
        ": DOS error " +
        std::to_string(a.answer.size() > 1
                           ? static_cast<unsigned char>(a.answer[1])
                           : -1));
  }
  // A stream that is not a pipe reports nothing; with ON_OUT the error text is found in the
  // standard output instead.
  result.out = options.out == Stream::PIPE ? a.out : "";
  result.err = options.err == Stream::PIPE ? a.err : "";
  // The cast keeps errorlevels above 127 from turning negative where char is signed.
  result.status = static_cast<unsigned char>(a.answer[1]);
  return result;
}

}  // namespace kelpie::testing
