// Test support: a Host that fails one chosen call.
//
// FaultyHost forwards every call to the host it wraps. It counts the calls
// that touch a file other than the standard streams (open, seek, seek_end,
// read, write, flush, close) and makes the n-th of them fail the way the
// operating system would: the call reports failure with EIO (ENOSPC for a
// write), a read or write moves no byte, or, for a short fault, only the
// first half of its bytes. Every counted call is kept in a trace with the
// file it touched. What the run writes to the standard streams is captured,
// not passed on.

#ifndef KELPIE_TESTS_FAULTY_HOST_H_
#define KELPIE_TESTS_FAULTY_HOST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace kelpie::testing {

enum class CallKind { kOpen, kSeek, kSeekEnd, kRead, kWrite, kFlush, kClose };
const char* call_name(CallKind kind);

enum class FaultMode {
  kFail,   // the call fails and, for a read or write, moves no byte
  kShort,  // a read or write moves the first half of its bytes, then fails
};

struct Call {
  CallKind kind;
  std::string path;      // the file's path as opened
  std::int64_t pos = 0;  // the file's position before the call
  std::size_t size = 0;  // bytes asked for by a read or write
  host::OpenMode mode = host::OpenMode::kRead;  // of an open
};

class FaultyHost : public host::Host {
 public:
  explicit FaultyHost(host::Host& inner) : inner_(inner) {}

  // Makes call number n (from 1) fail; 0 fails none.
  void fail_at(int n, FaultMode mode = FaultMode::kFail) {
    fail_at_ = n;
    mode_ = mode;
  }
  bool fault_hit() const { return hit_; }
  const std::vector<Call>& calls() const { return calls_; }

  std::string out;  // written to standard output
  std::string err;  // written to standard error

  bool open(const std::string& path, host::OpenMode mode,
            host::File* file) override;
  bool seek(host::File& file, std::int64_t pos) override;
  bool seek_end(host::File& file) override;
  std::size_t read(host::File& file, void* buf, std::size_t n) override;
  std::size_t write(host::File& file, const void* buf, std::size_t n) override;
  bool flush(host::File& file) override;
  bool close(host::File& file) override;
  host::File std_output() override { return inner_.std_output(); }
  host::File std_error() override { return inner_.std_error(); }
  // The environment is empty: the board is searched in the current folder.
  const char* env(const char*) override { return nullptr; }
  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override {
    own_error_ = false;
    return inner_.list_dir(dir, names);
  }
  bool remove(const std::string& path) override {
    own_error_ = false;
    return inner_.remove(path);
  }
  int last_error() const override {
    return own_error_ ? error_ : inner_.last_error();
  }

 private:
  // Records the call; true when it is the one to fail.
  bool count(CallKind kind, const host::File* file, const std::string& path,
             std::size_t size, host::OpenMode mode = host::OpenMode::kRead);
  bool failed(int error) {
    own_error_ = true;
    error_ = error;
    return false;
  }

  host::Host& inner_;
  int fail_at_ = 0;
  FaultMode mode_ = FaultMode::kFail;
  bool hit_ = false;
  std::vector<Call> calls_;
  std::map<std::intptr_t, std::string> paths_;  // open files by handle
  bool own_error_ = false;
  int error_ = 0;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAULTY_HOST_H_
