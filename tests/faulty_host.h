// Test support: a Host that fails one chosen call.
//
// FaultyHost forwards every call to the host it wraps. It counts the calls
// that touch a file other than the standard streams (open, lookup, info,
// read_at, write_at, append, size, truncate, try_lock, close) and makes the
// n-th of them fail the way the operating system would: the call returns
// EIO (ENOSPC for a write) or an error of the test's choice, a read or write
// moves no byte, or, for a short fault, only the first half of its bytes.
// Pauses take no time. Every counted call is kept in a trace with the file it
// touched. What the run writes to the standard streams is captured, not passed
// on.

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
  kOpen,
  kLookup,
  kInfo,
  kReadAt,
  kWriteAt,
  kAppend,
  kSize,
  kTruncate,
  kLock,
  kClose,
};
const char* call_name(CallKind kind);

enum class FaultMode {
  kFail,        // the call fails and, for a read or write, moves no byte
  kShort,       // a read or write moves the first half of its bytes, then fails
  kFromThenOn,  // the call and every later call of its kind fail
};

struct Call {
  CallKind kind;
  std::string path;      // the file's path as opened
  std::int64_t pos = 0;  // the position of a read_at or write_at
  std::size_t size = 0;  // bytes asked for by a read or write
  host::OpenMode mode = host::OpenMode::kRead;  // of an open
};

class FaultyHost : public host::Host {
 public:
  explicit FaultyHost(host::Host& inner) : inner_(inner) {}

  // Makes call number n (from 1) fail, with `error` when it is not 0; 0
  // fails none.
  void fail_at(int n, FaultMode mode = FaultMode::kFail, int error = 0) {
    fail_at_ = n;
    mode_ = mode;
    error_ = error;
  }
  bool fault_hit() const { return hit_; }
  const std::vector<Call>& calls() const { return calls_; }

  std::string out;  // written to standard output
  std::string err;  // written to standard error

  int open(const std::string& path, host::OpenMode mode,
           host::Handle* handle) override;
  int lookup(const std::string& path) override;
  int info(host::Handle handle, host::FileInfo* info) override;
  int read_at(host::Handle handle, std::int64_t pos, void* buf, std::size_t n,
              std::size_t* got) override;
  int write_at(host::Handle handle, std::int64_t pos, const void* buf,
               std::size_t n) override;
  int append(host::Handle handle, const void* buf, std::size_t n) override;
  int size(host::Handle handle, std::int64_t* bytes) override;
  int truncate(host::Handle handle) override;
  int try_lock(host::Handle handle, std::int64_t pos, std::int64_t n) override;
  void pause(int) override {}
  int close(host::Handle handle) override;
  host::Handle std_output() override { return inner_.std_output(); }
  host::Handle std_error() override { return inner_.std_error(); }
  int current_drive(char* letter) override {
    return inner_.current_drive(letter);
  }
  int drive_directory(char letter, std::string* dir) override {
    return inner_.drive_directory(letter, dir);
  }
  // The environment is empty: the board is searched in the current folder.
  const char* env(const char*) override { return nullptr; }
  int list_dir(const std::string& dir,
               std::vector<std::string>* names) override {
    return inner_.list_dir(dir, names);
  }
  int remove(const std::string& path) override { return inner_.remove(path); }

 private:
  bool is_standard(host::Handle handle) {
    return handle == inner_.std_output() || handle == inner_.std_error();
  }
  // Records the call; true when it is the one to fail.
  bool count(CallKind kind, host::Handle handle, const std::string& path,
             std::int64_t pos, std::size_t size,
             host::OpenMode mode = host::OpenMode::kRead);

  host::Host& inner_;
  int fail_at_ = 0;
  FaultMode mode_ = FaultMode::kFail;
  int error_ = 0;
  int error(int usual) const { return error_ != 0 ? error_ : usual; }
  bool hit_ = false;
  std::vector<Call> calls_;
  std::map<host::Handle, std::string> paths_;  // open files by handle
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAULTY_HOST_H_
