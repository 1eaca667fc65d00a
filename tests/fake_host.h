// An in-memory host for unit tests: a small file system of files and
// folders, and an environment.

#ifndef KELPIE_TESTS_FAKE_HOST_H_
#define KELPIE_TESTS_FAKE_HOST_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace kelpie::testing {

class FakeHost : public host::Host {
 public:
  // Paths are relative to the current directory, or absolute; "a//b" and
  // "a/b/" name the same entry as "a/b".
  void add_file(const std::string& path, const std::string& bytes);
  void add_dir(const std::string& path);
  void set_env(const std::string& name, const std::string& value);

  // The paths opened so far, in order, as the program wrote them.
  const std::vector<std::string>& opened() const { return opened_; }
  std::string contents(const std::string& path) const;

  bool open(const std::string& path, host::OpenMode mode,
            host::File* file) override;
  bool seek(host::File& file, std::int64_t pos) override;
  bool seek_end(host::File& file) override;
  std::size_t read(host::File& file, void* buf, std::size_t n) override;
  std::size_t write(host::File& file, const void* buf, std::size_t n) override;
  bool flush(host::File&) override { return true; }
  bool close(host::File& file) override;
  host::File std_output() override { return {1, 0, true, true}; }
  host::File std_error() override { return {2, 0, true, true}; }
  const char* env(const char* name) override;
  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override;
  bool remove(const std::string& path) override;
  int last_error() const override { return error_; }

  std::string out, err;  // what was written to the standard streams

 private:
  static std::string normal(const std::string& path);
  bool is_dir(const std::string& path) const;

  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
  std::map<std::string, std::string> env_;
  std::map<std::intptr_t, std::string> handles_;
  std::vector<std::string> opened_;
  std::intptr_t next_ = 10;
  int error_ = 0;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAKE_HOST_H_
