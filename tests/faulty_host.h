// Test support: a Host that fails one chosen call.
//
// FaultyHost forwards every call to the host it wraps. It counts the calls
// that touch a file other than the standard streams (HOST_CALLS below names
// them, and says why each other call of the Host is not failed) and makes
// the n-th of them fail the way the operating system would: an open or
// entry answers REFUSED, an unlock FAILED, a try_lock or a read_at FAILED or
// an outcome of the test's choice (BUSY: another program's lock), the other
// calls false; a read or write moves no byte, or, for a short fault, only
// the first half of its bytes. Pauses take no time. Every counted call is
// kept in a trace with the file it touched. What the run writes to the
// standard streams is captured, not passed on, and the streams are no files
// of the system (info answers false).

#ifndef KELPIE_TESTS_FAULTY_HOST_H_
#define KELPIE_TESTS_FAULTY_HOST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace kelpie::testing {

enum class CallKind {
  OPEN,
  ENTRY,
  INFO,
  READ_AT,
  WRITE_AT,
  APPEND,
  TRUNCATE,
  LOCK,
  UNLOCK,
  SYNC,
  CLOSE,
  REMOVE,
  RENAME,
  SYNC_FOLDER,
};
const char* call_name(CallKind kind);

// How the fault loop treats one call of host::Host: a call that FaultyHost
// counts, and fails when its number comes, is traced as a kind; one that it
// never fails says why.
struct HostCallRow {
  const char* name;  // as host.h declares it
  bool failed;
  CallKind kind;       // when failed: the kind the trace gives it
  const char* reason;  // when not failed: why
};
constexpr HostCallRow failed_as(const char* name, CallKind kind) {
  return {name, true, kind, ""};
}
constexpr HostCallRow never_failed(const char* name, const char* reason) {
  return {name, false, CallKind::OPEN, reason};
}

// Every call of host::Host, in host.h's order. host_calls_test.cc reads the
// calls that host.h declares and compares them with these rows, so that a
// new call fails that test until it has a row here, failed or not.
inline constexpr HostCallRow HOST_CALLS[] = {
    failed_as("open", CallKind::OPEN),
    failed_as("entry", CallKind::ENTRY),
    failed_as("identity", CallKind::ENTRY),
    never_failed("opened_name",
                 "touches no file: it resolves a name, and a name it cannot "
                 "resolve is an output refused before any file is opened"),
    never_failed("handle_name",
                 "the streams are captured, no file of the system, so there is "
                 "no name to ask for"),
    failed_as("create_unnamed", CallKind::OPEN),
    failed_as("read_at", CallKind::READ_AT),
    failed_as("info", CallKind::INFO),
    failed_as("write_at", CallKind::WRITE_AT),
    failed_as("append", CallKind::APPEND),
    failed_as("truncate", CallKind::TRUNCATE),
    failed_as("try_lock", CallKind::LOCK),
    failed_as("unlock", CallKind::UNLOCK),
    failed_as("sync", CallKind::SYNC),
    never_failed("pause", "it cannot fail: it takes no time here"),
    failed_as("close", CallKind::CLOSE),
    never_failed("std_output", "names a stream: no system call"),
    never_failed("std_error", "names a stream: no system call"),
    never_failed("open_at_start",
                 "the streams are captured and open from the start; streams "
                 "closed at the start are streams_test.cc's"),
    never_failed("terminal",
                 "the streams are captured, no terminal, so the run shows no "
                 "progress line; the line's runs are progress_run_test.cc's, "
                 "over the fake host's terminal and clock"),
    never_failed("breaks_asked",
                 "a count that no call fails; the breaks of DOS are "
                 "dos_run_test.cc's, over the in-memory DOS"),
    never_failed("current_drive",
                 "no drives here; the DOS path rules' tests answer false over "
                 "the fake host"),
    never_failed("drive_directory",
                 "no drives here; the DOS path rules' tests answer false over "
                 "the fake host"),
    never_failed("env", "reads the environment, no file: the tests set it"),
    never_failed("list_dir",
                 "a folder that cannot be listed is board_search_test.cc's"),
    failed_as("remove", CallKind::REMOVE),
    failed_as("rename", CallKind::RENAME),
    failed_as("sync_folder", CallKind::SYNC_FOLDER),
    never_failed("clock_ms",
                 "it cannot fail: it answers a number, and the time it tells "
                 "changes only the progress line, which is tested with a "
                 "clock of the test's"),
    never_failed("choose_code_page", "a convention, not a system call"),
    never_failed("to_board", "a convention, not a system call"),
    never_failed("from_board", "a convention, not a system call"),
    never_failed("first_argument_bare", "a convention, not a system call"),
    never_failed("network_path", "a convention, not a system call"),
};

enum class FaultMode {
  FAIL,   // the call fails and, for a read or write, moves no byte
  SHORT,  // a read or write moves the first half of its bytes, then fails
  FROM_THEN_ON,  // the call and every later call of its kind fail
};

struct Call {
  CallKind kind;
  std::string path;      // the file's path as opened
  std::int64_t pos = 0;  // the position of a read_at or write_at
  std::size_t size = 0;  // bytes asked for by a read or write
  host::OpenMode mode = host::OpenMode::READ;  // of an open
};

class FaultyHost : public host::Host {
 public:
  explicit FaultyHost(host::Host& inner) : inner_(inner) {}

  // Makes call number n (from 1) fail; 0 fails none. A try_lock that fails
  // answers `lock`, a read_at `read`.
  void fail_at(int n, FaultMode mode = FaultMode::FAIL,
               host::Locked lock = host::Locked::FAILED,
               host::Read read = host::Read::FAILED) {
    fail_at_ = n;
    mode_ = mode;
    lock_ = lock;
    read_ = read;
  }
  bool fault_hit() const { return hit_; }
  const std::vector<Call>& calls() const { return calls_; }

  std::string out;  // written to standard output
  std::string err;  // written to standard error

  host::Opened open(const std::string& path, host::OpenMode mode,
                    host::Handle* handle) override;
  host::Entry entry(const std::string& path) override;
  // A look-up by name, counted as an entry call.
  bool identity(const std::string& path, host::FileInfo* info) override;
  // No file is touched: not counted.
  bool opened_name(const std::string& path, std::string* name) override {
    return inner_.opened_name(path, name);
  }
  // The streams are captured: no file of the system has them.
  bool handle_name(host::Handle, std::string*) override { return false; }
  // Counted as an open of "." (the current folder) in CREATE_EXCLUSIVE mode.
  host::Opened create_unnamed(host::Handle* handle) override;
  bool info(host::Handle handle, host::FileInfo* info) override;
  host::Read read_at(host::Handle handle, std::int64_t pos, void* buf,
                     std::size_t n, std::size_t* got) override;
  bool write_at(host::Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override;
  bool append(host::Handle handle, const void* buf, std::size_t n) override;
  bool truncate(host::Handle handle) override;
  host::Locked try_lock(host::Handle handle, std::int64_t pos,
                        std::int64_t n) override;
  host::Unlocked unlock(host::Handle handle, std::int64_t pos,
                        std::int64_t n) override;
  bool sync(host::Handle handle) override;
  void pause(int) override {}
  bool close(host::Handle handle) override;
  host::Handle std_output() override { return inner_.std_output(); }
  host::Handle std_error() override { return inner_.std_error(); }
  // The streams it captures are open from the start.
  bool open_at_start(host::Handle) override { return true; }
  // The streams it captures are no terminal.
  host::Terminal terminal(host::Handle, host::Handle) override {
    return host::Terminal::NONE;
  }
  bool current_drive(char* letter) override {
    return inner_.current_drive(letter);
  }
  bool drive_directory(char letter, std::string* dir) override {
    return inner_.drive_directory(letter, dir);
  }
  // The environment holds only KELPIE_LOCK_WAIT and KELPIE_USERS, when a
  // test sets them: the board is searched in the current folder.
  void set_lock_wait(const std::string& value) { lock_wait_ = value; }
  void set_users(const std::string& value) { users_ = value; }
  const char* env(const char* name) override {
    const std::string* value = std::string(name) == "KELPIE_LOCK_WAIT"
                                   ? &lock_wait_
                               : std::string(name) == "KELPIE_USERS" ? &users_
                                                                     : nullptr;
    return value == nullptr || value->empty() ? nullptr : value->c_str();
  }
  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    return inner_.list_dir(dir, names);
  }
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  // Traced with the folder as its path.
  bool sync_folder(const std::string& dir) override;
  std::int64_t clock_ms() override { return inner_.clock_ms(); }

 private:
  bool is_standard(host::Handle handle) {
    return handle == inner_.std_output() || handle == inner_.std_error();
  }
  // Records the call; true when it is the one to fail.
  bool count(CallKind kind, host::Handle handle, const std::string& path,
             std::int64_t pos, std::size_t size,
             host::OpenMode mode = host::OpenMode::READ);

  host::Host& inner_;
  int fail_at_ = 0;
  FaultMode mode_ = FaultMode::FAIL;
  host::Locked lock_ = host::Locked::FAILED;
  host::Read read_ = host::Read::FAILED;
  bool hit_ = false;
  std::string lock_wait_, users_;
  std::vector<Call> calls_;
  std::map<host::Handle, std::string> paths_;  // open files by handle
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAULTY_HOST_H_
