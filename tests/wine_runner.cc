#include "wine_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

#include "child_process.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

namespace {

// The drives of a Wine prefix are links in its dosdevices folder, shared by
// every process that uses the prefix, and tests run in parallel. So a drive
// letter never names two places at once: a run holds a shared lock on each
// letter it uses, for as long as the program runs, and only a process that
// holds the letter's lock alone may point the link elsewhere. Letters are
// taken in alphabetical order, so two runs never wait for each other.
class DriveLease {
 public:
  DriveLease(const std::string& prefix,
             const std::map<char, std::string>& drives) {
    for (const auto& [letter, target] : drives) {
      std::string lock = prefix + "/kelpie-drive-" + letter + ".lock";
      int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) throw std::runtime_error("cannot open " + lock);
      fds_.push_back(fd);
      std::string link =
          prefix + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
      for (;;) {
        flock(fd, LOCK_SH);
        std::error_code error;
        if (fs::read_symlink(link, error) == target && !error) break;
        flock(fd, LOCK_UN);
        flock(fd, LOCK_EX);
        std::string next = link + ".next" + std::to_string(getpid());
        unlink(next.c_str());
        if (symlink(target.c_str(), next.c_str()) != 0 ||
            rename(next.c_str(), link.c_str()) != 0)
          throw std::runtime_error("cannot map drive " + link);
        flock(fd, LOCK_UN);
      }
    }
  }
  ~DriveLease() {
    for (int fd : fds_) close(fd);  // closing drops the lock
  }
  DriveLease(const DriveLease&) = delete;
  DriveLease& operator=(const DriveLease&) = delete;

 private:
  std::vector<int> fds_;
};

// Under load, Wine's loader now and then cannot set up a new process: it
// says so on standard error and exits with 1 before the program has run,
// so nothing of the board was touched and the start may be tried again.
// The message is one of Wine's own diagnostics (class err, channel
// virtual), which the run therefore keeps on, and which are no output of
// the program's: their lines are taken out of what the run showed.
constexpr const char* FAILED_START = "failed to map the shared user data";
constexpr const char* DIAGNOSTIC = ":err:virtual:";  // after a thread id
constexpr int RETRIES = 2;

bool failed_to_start(const Result& r) {
  return !r.timed_out && r.status == 1 &&
         (r.err.find(FAILED_START) != std::string::npos ||
          r.out.find(FAILED_START) != std::string::npos);
}

// `text` without the lines of Wine's diagnostics: a thread id in hex digits,
// then DIAGNOSTIC, up to the line's end.
std::string without_diagnostics(const std::string& text) {
  std::string kept;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::size_t mark = text.find(DIAGNOSTIC, start);
    bool diagnostic =
        mark != std::string::npos && mark > start && mark < end &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                    text.begin() + static_cast<std::ptrdiff_t>(mark),
                    [](char c) {
                      return std::isxdigit(static_cast<unsigned char>(c));
                    });
    if (!diagnostic) kept.append(text, start, end - start);
    start = end;
  }
  return kept;
}

}  // namespace

Result run_under_wine(const TempBoard& board,
                      const std::vector<std::string>& args,
                      const RunOptions& options) {
  // kelpie.exe is always run from the shared copy, which Wine sees under
  // one stable name.
  const std::string& binary = program_under_test(true);
  const char* prefix = std::getenv(
      options.as_nobody ? "KELPIE_WINEPREFIX_NOBODY" : "KELPIE_WINEPREFIX");
  if (prefix == nullptr) throw std::runtime_error("no Wine prefix is set");
  std::map<char, std::string> drives{{BOARD_DRIVE, board.root()}};
  for (const auto& [letter, rel] : options.drives)
    drives[letter] = rel.empty() ? board.root() : board.path(rel);
  DriveLease lease(prefix, drives);

  Launch launch;
  launch.exec_path = std::getenv("KELPIE_WINE");
  launch.argv = {launch.exec_path,
                 options.argv0.empty() ? binary : options.argv0};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  // Wine builds the program's PATH from WINEPATH and the prefix's own PATH,
  // which the prefix was made with empty.
  launch.env = options.env;
  for (std::string& e : launch.env)
    if (e.rfind("PATH=", 0) == 0) e = "WINE" + e;
  launch.env.push_back("WINEPREFIX=" + std::string(prefix));
  launch.env.push_back("WINEDEBUG=-all,err+virtual");
  launch.cwd = options.cwd.empty() ? board.root() : board.path(options.cwd);
  launch.out_file = board.path(options.out_file);
  launch.err_file = board.path(options.err_file);

  Result result = start_process(launch, options);
  for (int retry = 1; retry <= RETRIES && failed_to_start(result); ++retry) {
    std::cerr << "wine_runner: Wine did not start the program (\""
              << FAILED_START << "\"); starting it again, " << retry << " of "
              << RETRIES << "\n";
    ::testing::Test::RecordProperty("wine_start_retries", retry);
    result = start_process(launch, options);
  }
  result.out = without_diagnostics(result.out);
  result.err = without_diagnostics(result.err);
  return result;
}

}  // namespace kelpie::testing
