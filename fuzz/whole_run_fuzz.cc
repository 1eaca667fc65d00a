// Whole runs on boards made from arbitrary bytes.
//
// The input is cut into a SYSPATHS.CFG, a USERFILE.IDX, a USERFILE.DAT and a
// command line; the board is written to this process's own folder and the
// run goes through run_main, with a host that searches only the current
// folder and opens nothing outside it. After each run:
//   - the result code is 0 to 5, and the lines and messages are those of it,
//     in the "/" or "." file when the run took one, else on standard output
//     (an output that the run opened and then refused gets no byte);
//   - every result line begins with a result code;
//   - USERFILE.DAT keeps its length, and the bytes that changed lie in one
//     record, inside fields that a confirmation line names;
//   - no temporary file is left.
//
// Input layout: mode (1 byte), index size (2), data size (2), then three
// length-prefixed parts (config, index pattern, data pattern; 1, 1 and 2
// length bytes), then the arguments, separated by zero bytes.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "driver/run.h"
#include "fuzz_check.h"
#include "result_lines.h"

namespace fs = std::filesystem;
namespace board = kelpie::testing::board;
using kelpie::host::Entry;
using kelpie::host::Handle;
using kelpie::host::Host;
using kelpie::host::Locked;
using kelpie::host::Opened;
using kelpie::host::OpenMode;
using kelpie::host::Read;
using kelpie::host::Terminal;
using kelpie::host::Unlocked;

namespace {

// Forwards to the system host, but keeps the run inside the current folder,
// reads no environment, and captures what the run writes to the standard
// streams and to the files it creates.
class SandboxHost : public Host {
 public:
  std::string out, err;
  std::string created_text;  // the bytes written to the "/" or "." file
  bool created = false;
  // The bytes on standard output when the created file was closed: a run
  // that refused its output (a board file by another name) closes it at
  // once and writes its line to standard output after that; a run that took
  // it writes nothing there.
  std::size_t out_bytes_at_close = 0;

  // Whether the created file took the run's lines.
  bool took_lines() const {
    return created && out.size() == out_bytes_at_close;
  }

  Opened open(const std::string& path, OpenMode mode, Handle* handle) override {
    bool create =
        mode == OpenMode::CREATE || mode == OpenMode::CREATE_EXCLUSIVE;
    if (!inside(path) || (create && path.find('/') != std::string::npos))
      return create ? Opened::REFUSED : Opened::MISSING;
    Opened opened = real_.open(path, mode, handle);
    if (opened == Opened::OPENED && create) {
      created = true;
      created_handle_ = *handle;
    }
    return opened;
  }
  Entry entry(const std::string& path) override {
    return inside(path) ? real_.entry(path) : Entry::MISSING;
  }
  bool identity(const std::string& path,
                kelpie::host::FileInfo* info) override {
    return inside(path) && real_.identity(path, info);
  }
  bool opened_name(const std::string& path, std::string* name) override {
    return real_.opened_name(path, name);
  }
  // The streams are captured: they are no files.
  bool handle_name(Handle, std::string*) override { return false; }
  Opened create_unnamed(Handle* handle) override {
    Opened opened = real_.create_unnamed(handle);
    if (opened == Opened::OPENED) {
      created = true;
      created_handle_ = *handle;
    }
    return opened;
  }
  bool info(Handle h, kelpie::host::FileInfo* info) override {
    return real_.info(h, info);
  }
  Read read_at(Handle h, std::int64_t pos, void* buf, std::size_t n,
               std::size_t* got) override {
    return real_.read_at(h, pos, buf, n, got);
  }
  bool write_at(Handle h, std::int64_t pos, const void* buf,
                std::size_t n) override {
    return real_.write_at(h, pos, buf, n);
  }
  bool append(Handle h, const void* buf, std::size_t n) override {
    const char* p = static_cast<const char*>(buf);
    if (h == 1 || h == 2) {
      (h == 2 ? err : out).append(p, n);
      return true;
    }
    bool written = real_.append(h, buf, n);
    if (written && h == created_handle_) created_text.append(p, n);
    return written;
  }
  bool truncate(Handle h) override { return real_.truncate(h); }
  Locked try_lock(Handle h, std::int64_t pos, std::int64_t n) override {
    return real_.try_lock(h, pos, n);
  }
  Unlocked unlock(Handle h, std::int64_t pos, std::int64_t n) override {
    return real_.unlock(h, pos, n);
  }
  bool sync(Handle h) override { return real_.sync(h); }
  void pause(int) override {}
  bool close(Handle h) override {
    if (h == created_handle_) {
      created_handle_ = -2;
      out_bytes_at_close = out.size();
    }
    return real_.close(h);
  }
  Handle std_output() override { return 1; }
  Handle std_error() override { return 2; }
  bool open_at_start(Handle) override { return true; }  // captured streams
  // The captured streams are no terminal.
  Terminal terminal(Handle, Handle) override { return Terminal::NONE; }
  bool current_drive(char* letter) override {
    return real_.current_drive(letter);
  }
  bool drive_directory(char letter, std::string* dir) override {
    return real_.drive_directory(letter, dir);
  }
  const char* env(const char*) override { return nullptr; }
  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    if (!dir.empty() && !inside(dir)) return false;
    return real_.list_dir(dir, names);
  }
  bool remove(const std::string& path) override {
    if (!inside(path)) return false;
    return real_.remove(path);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return inside(from) && inside(to) && real_.rename(from, to);
  }
  bool sync_folder(const std::string& dir) override {
    return (dir.empty() || inside(dir)) && real_.sync_folder(dir);
  }
  std::int64_t clock_ms() override { return real_.clock_ms(); }

 private:
  static bool inside(const std::string& path) {
    return !path.empty() && path[0] != '/' &&
           path.find("..") == std::string::npos;
  }

  Host& real_ = kelpie::host::system_host();
  Handle created_handle_ = -2;
};

struct Reader {
  const std::uint8_t* p;
  std::size_t left;
  unsigned byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  unsigned u16() { return byte() | byte() << 8; }
  std::string bytes(std::size_t n) {
    n = std::min(n, left);
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
};

std::string cycled(const std::string& pattern, std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = pattern[i % pattern.size()];
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using kelpie::testing::lines::LINE_OF;
using kelpie::testing::lines::MESSAGE_OF;

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The fields that the lines confirm as written.
std::set<int> confirmed_fields(const std::string& text) {
  std::set<int> fields;
  const std::string head = "0 :User record field ";
  for (std::size_t at = text.find(head); at != std::string::npos;
       at = text.find(head, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    int n = std::atoi(text.c_str() + at + head.size());
    std::string line = head + std::to_string(n) + " successfully updated!\n";
    if (n >= 1 && n <= board::FIELD_COUNT &&
        text.compare(at, line.size(), line) == 0)
      fields.insert(n);
  }
  return fields;
}

int field_at(std::size_t offset_in_record) {
  for (int number = 1; number <= board::FIELD_COUNT; ++number)
    if (offset_in_record <
        static_cast<std::size_t>(board::field(number).offset +
                                 board::field(number).width))
      return number;
  return 0;
}

std::string g_root;
// KELPIE_FUZZ_VERBOSE set: each run's command line and lines on stderr, for
// reading a finding.
bool g_verbose = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl =
      (fs::temp_directory_path() / "kelpie-fuzz-XXXXXX").string();
  FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
  g_root = tmpl;
  g_verbose = std::getenv("KELPIE_FUZZ_VERBOSE") != nullptr;
  FUZZ_CHECK(chdir(g_root.c_str()) == 0);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Reader in{data, size};
  unsigned mode = in.byte();
  std::size_t index_size = in.u16() % 1200;
  std::size_t data_size = in.u16() % 16000;
  std::string config = in.bytes(in.byte());
  std::string index_pattern = in.bytes(in.byte());
  std::string data_pattern = in.bytes(in.u16());
  std::vector<std::string> args{"kelpie"};
  if (in.left > 0) {
    std::string rest = in.bytes(in.left);
    std::size_t start = 0;
    for (;;) {
      std::size_t zero = rest.find('\0', start);
      args.push_back(rest.substr(start, zero - start));
      if (zero == std::string::npos || args.size() > 24) break;
      start = zero + 1;
    }
  }

  // A fresh board in the process's folder.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(g_root))
    fs::remove_all(entry.path(), ignored);
  if ((mode & 1) == 0)
    config = board::config_bytes((mode & 2) != 0 ? "data" : "DATA");
  write_file("SYSPATHS.CFG", config);
  fs::create_directory("DATA");
  std::string index;
  if (index_pattern.empty()) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k * board::INDEX_RECORD < index_size; ++k)
      names.push_back("User " + std::to_string(k + 1));
    index = board::index_bytes(names);
    index.resize(index_size);
  } else {
    index = cycled(index_pattern, index_size);
  }
  std::string dat;
  if (data_pattern.empty()) {
    dat = board::data_bytes((data_size + board::USER_RECORD - 1) /
                            board::USER_RECORD);
    dat.resize(data_size);
  } else {
    dat = cycled(data_pattern, data_size);
  }
  std::string names = (mode & 4) != 0 ? "userfile" : "USERFILE";
  std::string index_path = "DATA/" + names + ".IDX";
  std::string data_path = "DATA/" + names + ((mode & 8) != 0 ? ".dat" : ".DAT");
  if ((mode & 16) == 0) write_file(index_path, index);
  if ((mode & 32) == 0) write_file(data_path, dat);

  kelpie::testing::ArgVector argv(args);
  SandboxHost host;
  int code = kelpie::run_main(argv.argc(), argv.argv(), host);

  if (g_verbose) {
    std::fprintf(stderr, "args:");
    for (const std::string& a : args) std::fprintf(stderr, " [%s]", a.c_str());
    std::fprintf(stderr, "\ncode %d\nlines:\n%s\nstderr:%s\n", code,
                 (host.took_lines() ? host.created_text : host.out).c_str(),
                 host.err.c_str());
  }

  // The result and its lines.
  FUZZ_CHECK(code >= 0 && code <= 5, "code %d", code);
  const bool redirected = host.took_lines();
  const std::string& text = redirected ? host.created_text : host.out;
  if (redirected)
    FUZZ_CHECK(host.out.empty(), "stdout '%s'", host.out.c_str());
  else
    FUZZ_CHECK(host.created_text.empty(), "'%s' in a refused output",
               host.created_text.c_str());
  FUZZ_CHECK(text.empty() || text.back() == '\n', "'%s'", text.c_str());
  FUZZ_CHECK(ends_with(text, LINE_OF[code]), "code %d, lines '%s'", code,
             text.c_str());
  if (code == 0 || code == 5) {
    for (int c = 1; c <= 4; ++c)
      FUZZ_CHECK(!ends_with(text, LINE_OF[c]), "code %d, lines '%s'", code,
                 text.c_str());
  }
  if (code == 5) FUZZ_CHECK(text.empty());
  if (code == 0 || code == 1 || code == 2)
    FUZZ_CHECK(host.err == MESSAGE_OF[code], "code %d, stderr '%s'", code,
               host.err.c_str());
  else
    FUZZ_CHECK(host.err.rfind(MESSAGE_OF[code], 0) == 0, "code %d, stderr '%s'",
               code, host.err.c_str());
  // Value lines of text fields may hold line ends of their own; without any
  // in the run's bytes, every line begins with a code.
  bool plain = dat.find('\n') == std::string::npos;
  for (const std::string& a : args)
    plain = plain && a.find('\n') == std::string::npos;
  if (plain) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      bool ok = line.rfind("0 ", 0) == 0;
      for (int c = 1; c <= 4; ++c) ok = ok || line + "\n" == LINE_OF[c];
      FUZZ_CHECK(ok, "line '%s'", line.c_str());
    }
  }

  // The user file: same length, changes only in confirmed fields of one record.
  if ((mode & 32) == 0) {
    std::string after = read_file(data_path);
    FUZZ_CHECK(after.size() == dat.size(), "size %zu, was %zu", after.size(),
               dat.size());
    std::set<int> fields = confirmed_fields(text);
    std::set<std::size_t> records;
    for (std::size_t i = 0; i < dat.size() && i < after.size(); ++i) {
      if (dat[i] == after[i]) continue;
      records.insert(i / board::USER_RECORD);
      int field = field_at(i % board::USER_RECORD);
      FUZZ_CHECK(fields.count(field) == 1, "byte %zu (field %d) changed", i,
                 field);
    }
    FUZZ_CHECK(records.size() <= 1, "%zu records changed", records.size());
  }
  // No temporary file is left (a "/" option may name one of its own).
  std::string named =
      args.size() > 2 && args[2][0] == '/' ? args[2].substr(1) : "";
  for (const auto& entry : fs::directory_iterator(g_root)) {
    std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == named ||
                   !(name.rfind("TMP", 0) == 0 && ends_with(name, ".$$$")),
               "%s left", name.c_str());
  }
  return 0;
}
