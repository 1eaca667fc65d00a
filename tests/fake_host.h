// An in-memory host for unit tests: a small file system of files and
// folders, and an environment.

#ifndef KELPIE_TESTS_FAKE_HOST_H_
#define KELPIE_TESTS_FAKE_HOST_H_

#include <map>
#include <set>
#include <string>
#include <utility>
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
  // The current drive (0: none, as for a UNC current directory) and the
  // current directory of each drive, for the Windows path rules.
  void set_current_drive(char letter) { drive_ = letter; }
  void set_drive_directory(char letter, const std::string& dir) {
    drive_dirs_[letter] = dir;
  }
  // Whether the host has network paths, as Windows has.
  void set_network_paths(bool has) { network_paths_ = has; }

  // A file's identity: by default volume 1 and a number of its own.
  void set_identity(const std::string& path, std::uint64_t volume,
                    std::uint64_t file);
  // Makes a standard stream (1 or 2) a regular file of that identity; by
  // default the fake tells nothing of the streams.
  void set_stream_identity(host::Handle stream, std::uint64_t volume,
                           std::uint64_t file);

  // Names the file of a standard stream (1 or 2), as Linux and Windows do;
  // by default the fake names none.
  void set_stream_name(host::Handle stream, const std::string& name) {
    stream_names_[stream] = name;
  }
  // What create_unnamed answers: by default UNSUPPORTED, as on a file
  // system without files of no name. An unnamed file that opens is kept
  // until its handle closes, under no name that the folders list.
  void set_unnamed_files(host::Opened answer) { unnamed_ = answer; }
  // Makes opens of the file for writing (UPDATE, CREATE) answer `answer`
  // (READ_ONLY for a read-only file, REFUSED for one that another program
  // holds); it still opens for reading, and such a handle writes nothing.
  void refuse_writing(const std::string& path, host::Opened answer);

  // The paths opened so far, in order, as the program wrote them.
  const std::vector<std::string>& opened() const { return opened_; }
  std::string contents(const std::string& path) const;

  host::Opened open(const std::string& path, host::OpenMode mode,
                    host::Handle* handle) override;
  host::Entry entry(const std::string& path) override;
  bool identity(const std::string& path, host::FileInfo* info) override;
  bool opened_name(const std::string& path, std::string* name) override;
  bool handle_name(host::Handle handle, std::string* name) override;
  host::Opened create_unnamed(host::Handle* handle) override;
  bool info(host::Handle handle, host::FileInfo* info) override;
  host::Read read_at(host::Handle handle, std::int64_t pos, void* buf,
                     std::size_t n, std::size_t* got) override;
  bool write_at(host::Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override;
  bool append(host::Handle handle, const void* buf, std::size_t n) override;
  bool truncate(host::Handle handle) override;
  host::Locked try_lock(host::Handle, std::int64_t, std::int64_t) override {
    return host::Locked::LOCKED;
  }
  host::Unlocked unlock(host::Handle, std::int64_t, std::int64_t) override {
    return host::Unlocked::UNLOCKED;
  }
  bool sync(host::Handle) override { return true; }
  void pause(int) override {}
  bool close(host::Handle handle) override;
  host::Handle std_output() override { return 1; }
  host::Handle std_error() override { return 2; }
  // Its streams are captured, and open from the start.
  bool open_at_start(host::Handle) override { return true; }
  // Puts a standard stream (1 or 2) on the fake's one terminal; by default
  // neither is, and no file ever is.
  void set_terminal(host::Handle stream) { terminals_.insert(stream); }
  host::Terminal terminal(host::Handle stream, host::Handle other) override {
    if (terminals_.count(stream) == 0) return host::Terminal::NONE;
    return terminals_.count(other) != 0 ? host::Terminal::SHARED
                                        : host::Terminal::APART;
  }
  bool current_drive(char* letter) override;
  bool drive_directory(char letter, std::string* dir) override;
  // A PATH entry that begins with two separators, where the host has
  // network paths.
  bool network_path(const std::string& entry) override {
    return network_paths_ && entry.size() >= 2 &&
           (entry[0] == '\\' || entry[0] == '/') &&
           (entry[1] == '\\' || entry[1] == '/');
  }
  const char* env(const char* name) override;
  bool list_dir(const std::string& dir,
                std::vector<std::string>* names) override;
  bool remove(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool sync_folder(const std::string&) override { return true; }
  // The fake's clock: it moves only by `step` milliseconds at each call.
  std::int64_t clock_ms() override { return clock_ms_ += clock_step_; }
  void set_clock(std::int64_t ms, std::int64_t step) {
    clock_ms_ = ms;
    clock_step_ = step;
  }

  std::string out, err;  // what was written to the standard streams

 private:
  static std::string normal(const std::string& path);
  bool is_dir(const std::string& path) const;

  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
  std::map<std::string, std::string> env_;
  char drive_ = 'C';
  std::map<char, std::string> drive_dirs_;
  bool network_paths_ = false;
  std::map<std::string, host::Opened> write_refusals_;
  std::map<host::Handle, std::string> handles_;
  std::set<host::Handle> read_only_handles_;
  // File identities by path, as volume and file number.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> ids_;
  std::map<host::Handle, host::FileInfo> streams_;
  std::map<host::Handle, std::string> stream_names_;
  std::set<host::Handle> terminals_;
  host::Opened unnamed_ = host::Opened::UNSUPPORTED;
  std::vector<std::string> opened_;
  host::Handle next_ = 10;
  std::int64_t clock_ms_ = 0, clock_step_ = 0;
};

}  // namespace kelpie::testing

#endif  // KELPIE_TESTS_FAKE_HOST_H_
