#include "board_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "child_process.h"
#include "dosbox_runner.h"
#include "wine_runner.h"

namespace fs = std::filesystem;

namespace kelpie::testing {

Runner runner() {
  static const Runner named = [] {
    const char* name = std::getenv("KELPIE_RUNNER");
    const std::string runner = name == nullptr ? "" : name;
    if (runner.empty() || runner == "native") return Runner::NATIVE;
    if (runner == "wine") return Runner::WINE;
    if (runner == "dosbox") return Runner::DOSBOX;
    if (runner == "freedos") return Runner::FREEDOS;
    // Asked while the tests' static texts are made, before any test runs.
    std::fprintf(stderr,
                 "KELPIE_RUNNER: no runner \"%s\" (native, wine, "
                 "dosbox or freedos)\n",
                 runner.c_str());
    std::exit(2);
  }();
  return named;
}

bool windows() {
  return runner() == Runner::WINE;
}

bool dos() {
  return runner() == Runner::DOSBOX;
}

bool dos_rules() {
  return runner() != Runner::NATIVE;
}

const std::string& line_end() {
  static const std::string end = dos_rules() ? "\r\n" : "\n";
  return end;
}

std::string text(const std::string& posix) {
  if (!dos_rules()) return posix;
  std::string out;
  for (char c : posix) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

char path_separator() {
  return dos_rules() ? ';' : ':';
}

std::string path_env(const std::vector<std::string>& entries) {
  std::string env = "PATH=";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) env += path_separator();
    env += entries[i];
  }
  return env;
}

const std::string SYNTAX_LINE = text(lines::SYNTAX);
const std::string NOT_FOUND_LINE = text(lines::NOT_FOUND);
const std::string IO_LINE = text(lines::IO);
const std::string IO_MESSAGE = text(lines::IO_MESSAGE);
const std::string NO_FILES_LINE = text(lines::NO_FILES);
const std::string NO_FILES_MESSAGE = text(lines::NO_FILES_MESSAGE);
const std::string BANNER = text(lines::BANNER);
const std::string LOST_MESSAGE = text(lines::LOST);

void make_board(const TempBoard& board, const std::string& data_dir,
                const std::string& first) {
  board.write_users(data_dir, {first, "Second"});
}

Result find_first(const TempBoard& board, const std::string& name,
                  const RunOptions& options) {
  return board.run({name, ":0"}, options);
}

std::string updated(int number) {
  return text("0 :User record field " + std::to_string(number) +
              " successfully updated!\n");
}

TempBoard::TempBoard() {
  std::string tmpl =
      (fs::temp_directory_path() / "kelpie-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = tmpl;
  chmod(root_.c_str(), 0777);  // an unprivileged run may need to write here
}

TempBoard::~TempBoard() {
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string TempBoard::program_path(const std::string& rel) const {
  if (!dos_rules()) return path(rel);
  std::string dos = std::string(1, BOARD_DRIVE) + ":\\" + rel;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

void TempBoard::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempBoard::read(const std::string& rel) const {
  std::ifstream in(path(rel), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempBoard::exists(const std::string& rel) const {
  struct stat st;
  return lstat(path(rel).c_str(), &st) == 0;
}

void TempBoard::make_dir(const std::string& rel) const {
  fs::create_directories(path(rel));
  chmod(path(rel).c_str(), 0777);
}

std::vector<std::string> TempBoard::entries(const std::string& rel) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path(rel)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TempBoard::write_config(const std::string& rel, const std::string& dir,
                             std::size_t size, char pad) const {
  write(rel, board::config_bytes(dir, size, pad));
}

void TempBoard::write_users(const std::string& data_dir,
                            const std::vector<std::string>& names) const {
  write(data_dir + "/USERFILE.IDX", board::index_bytes(names));
  write(data_dir + "/USERFILE.DAT", board::data_bytes(names.size()));
}

void TempBoard::make_standard(int count) const {
  write_config("SYSPATHS.CFG", "DATA");
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("User " + std::to_string(i));
  write_users("DATA", names);
}

std::string TempBoard::field(int user, int number,
                             const std::string& data) const {
  return board::field_bytes(read(data), user, number);
}

void TempBoard::set_field(int user, int number, const std::string& value,
                          const std::string& data) const {
  std::string bytes = read(data);
  board::set_field_bytes(bytes, user, number, value);
  write(data, bytes);
}

bool has_temp_file(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (name.rfind("TMP", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".$$$") == 0)
      return true;
  return false;
}

bool has_temp_file(const TempBoard& board, const std::string& dir) {
  return has_temp_file(board.entries(dir));
}

Result TempBoard::run(const std::vector<std::string>& args,
                      const RunOptions& options) const {
  switch (runner()) {
    case Runner::WINE:
      return run_under_wine(*this, args, options);
    case Runner::DOSBOX:
      return run_in_dosbox(*this, args, options);
    case Runner::FREEDOS:
      throw std::logic_error(
          "under FreeDOS a test boots once for all its runs "
          "(freedos_runner.h)");
    case Runner::NATIVE:
      break;
  }
  Launch launch;
  launch.exec_path = program_under_test(options.as_nobody);
  launch.argv = {options.argv0.empty() ? "kelpie" : options.argv0};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = options.env;
  launch.cwd = options.cwd.empty() ? root_ : path(options.cwd);
  launch.out_file = path(options.out_file);
  launch.err_file = path(options.err_file);
  return start_process(launch, options);
}

}  // namespace kelpie::testing
