// A changing set run against a power cut, simulated below the program, and
// against another program that writes a member's field while the run goes
// on, in process over the system's files.
//
// A recording host passes every call on and keeps what each one did to the
// disk: a file created, removed or renamed (a write of its folder), a
// file's length changed, its bytes written, and each sync of a file or of a
// folder. A cut after any of those steps keeps what was synced (a file's
// length and bytes once the file is synced, a name once its folder is) and
// keeps or loses each other step on its own: a lost extension leaves the
// file's old length, a lost create leaves no name, a lost rename the old
// name. The board that a cut leaves is written out, the next run (`1 :0`)
// undoes what it finds, and USERFILE.DAT is then the board before the set
// run or after it, byte for byte, and no USERFILE.JNL is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arg_vector.h"
#include "board_bytes.h"
#include "board_checks.h"
#include "board_fixture.h"
#include "driver/run.h"
#include "faulty_host.h"
#include "in_board_test.h"
#include "result_lines.h"

namespace kelpie::testing {
namespace {

// A path as the run named it, made comparable: no "./" before it, no
// doubled or trailing "/".
std::string normal(const std::string& path) {
  std::string out;
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (out.rfind("./", 0) == 0) out.erase(0, 2);
  return out == "." ? "" : out;
}

std::string folder_of(const std::string& name) {
  std::size_t cut = name.rfind('/');
  return cut == std::string::npos ? "" : name.substr(0, cut);
}

// One step of what the run did to the disk.
struct Step {
  enum Kind { CREATE, REMOVE, RENAME, LENGTH, BYTES, SYNC, SYNC_FOLDER };
  Kind kind;
  std::string name, to;  // CREATE, REMOVE, RENAME; SYNC_FOLDER's folder
  int file = -1;         // CREATE, LENGTH, BYTES, SYNC
  std::int64_t pos = 0;  // BYTES; LENGTH's new length
  std::string bytes;     // BYTES
};

// The files of a disk: names that lead to files, and each file's bytes.
struct Disk {
  std::map<std::string, int> names;
  std::map<int, std::string> files;
  int next_file = 0;
};

void apply(Disk* disk, const Step& step) {
  switch (step.kind) {
    case Step::CREATE:
      disk->names[step.name] = step.file;
      disk->files[step.file];
      break;
    case Step::REMOVE:
      disk->names.erase(step.name);
      break;
    case Step::RENAME: {
      auto it = disk->names.find(step.name);
      if (it == disk->names.end()) break;  // its create was lost
      int file = it->second;
      disk->names.erase(it);
      disk->names[step.to] = file;
      break;
    }
    case Step::LENGTH:
      disk->files[step.file].resize(static_cast<std::size_t>(step.pos), '\0');
      break;
    case Step::BYTES: {
      // Only within the file's length: bytes past a lost extension are lost
      // with it.
      std::string& bytes = disk->files[step.file];
      auto at = static_cast<std::size_t>(step.pos);
      if (at >= bytes.size()) break;
      std::size_t n = std::min(step.bytes.size(), bytes.size() - at);
      bytes.replace(at, n, step.bytes, 0, n);
      break;
    }
    case Step::SYNC:
    case Step::SYNC_FOLDER:
      break;
  }
}

// The regular files under the board's root, by their names relative to it.
Disk read_disk(const TempBoard& board) {
  Disk disk;
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), board.root()).string();
    disk.names[name] = disk.next_file;
    disk.files[disk.next_file++] = board.read(name);
  }
  return disk;
}

// Makes the board's files those of `disk`.
void write_disk(const TempBoard& board, const Disk& disk) {
  namespace fs = std::filesystem;
  std::vector<fs::path> old;
  for (const auto& entry : fs::recursive_directory_iterator(board.root()))
    if (entry.is_regular_file()) old.push_back(entry.path());
  for (const fs::path& path : old) fs::remove(path);
  for (const auto& [name, file] : disk.names)
    board.write(name, disk.files.at(file));
}

// Passes every call on and keeps the steps that reached the disk.
class RecordingHost : public FaultyHost {
 public:
  RecordingHost(host::Host& inner, Disk start)
      : FaultyHost(inner), live_(std::move(start)) {}
  const std::vector<Step>& steps() const { return steps_; }

  host::Opened open(const std::string& path, host::OpenMode mode,
                    host::Handle* handle) override {
    const std::string name = normal(path);
    const bool existed = live_.names.count(name) != 0;
    host::Opened opened = FaultyHost::open(path, mode, handle);
    if (opened != host::Opened::OPENED) return opened;
    if (mode == host::OpenMode::CREATE_EXCLUSIVE) {
      handles_[*handle] = live_.next_file++;  // a file of no name
    } else if (!existed) {
      handles_[*handle] = live_.next_file;
      record({.kind = Step::CREATE, .name = name, .file = live_.next_file++});
    } else {
      handles_[*handle] = live_.names.at(name);
    }
    return opened;
  }
  bool write_at(host::Handle handle, std::int64_t pos, const void* buf,
                std::size_t n) override {
    if (!FaultyHost::write_at(handle, pos, buf, n)) return false;
    written(handle, pos, buf, n);
    return true;
  }
  bool append(host::Handle handle, const void* buf, std::size_t n) override {
    auto it = handles_.find(handle);
    std::int64_t end =
        it == handles_.end()
            ? 0
            : static_cast<std::int64_t>(live_.files[it->second].size());
    if (!FaultyHost::append(handle, buf, n)) return false;
    written(handle, end, buf, n);
    return true;
  }
  bool truncate(host::Handle handle) override {
    if (!FaultyHost::truncate(handle)) return false;
    auto it = handles_.find(handle);
    if (it != handles_.end())
      record({.kind = Step::LENGTH, .file = it->second, .pos = 0});
    return true;
  }
  bool sync(host::Handle handle) override {
    if (!FaultyHost::sync(handle)) return false;
    auto it = handles_.find(handle);
    if (it != handles_.end()) record({.kind = Step::SYNC, .file = it->second});
    return true;
  }
  bool remove(const std::string& path) override {
    if (!FaultyHost::remove(path)) return false;
    record({.kind = Step::REMOVE, .name = normal(path)});
    return true;
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (!FaultyHost::rename(from, to)) return false;
    record({.kind = Step::RENAME, .name = normal(from), .to = normal(to)});
    return true;
  }
  bool sync_folder(const std::string& dir) override {
    if (!FaultyHost::sync_folder(dir)) return false;
    record({.kind = Step::SYNC_FOLDER, .name = normal(dir)});
    return true;
  }
  bool close(host::Handle handle) override {
    handles_.erase(handle);
    return FaultyHost::close(handle);
  }

 private:
  void written(host::Handle handle, std::int64_t pos, const void* buf,
               std::size_t n) {
    auto it = handles_.find(handle);
    if (it == handles_.end() || n == 0) return;  // a standard stream
    const auto end = pos + static_cast<std::int64_t>(n);
    if (end > static_cast<std::int64_t>(live_.files[it->second].size()))
      record({.kind = Step::LENGTH, .file = it->second, .pos = end});
    record({.kind = Step::BYTES,
            .file = it->second,
            .pos = pos,
            .bytes = std::string(static_cast<const char*>(buf), n)});
  }
  void record(Step step) {
    apply(&live_, step);
    steps_.push_back(std::move(step));
  }

  Disk live_;
  std::vector<Step> steps_;
  std::map<host::Handle, int> handles_;
};

// Whether step i of the first `cut` steps had reached the disk for sure by
// then: a later sync of its file, or of its folder for a name.
bool synced(const std::vector<Step>& steps, std::size_t i, std::size_t cut) {
  const Step& s = steps[i];
  for (std::size_t j = i + 1; j < cut; ++j) {
    const Step& later = steps[j];
    switch (s.kind) {
      case Step::LENGTH:
      case Step::BYTES:
        if (later.kind == Step::SYNC && later.file == s.file) return true;
        break;
      case Step::CREATE:
      case Step::REMOVE:
      case Step::RENAME:
        if (later.kind == Step::SYNC_FOLDER && later.name == folder_of(s.name))
          return true;
        break;
      case Step::SYNC:
      case Step::SYNC_FOLDER:
        return true;  // changes nothing by itself
    }
  }
  return s.kind == Step::SYNC || s.kind == Step::SYNC_FOLDER;
}

// The steps before `cut` that a cut there may keep or lose.
std::vector<std::size_t> unsynced(const std::vector<Step>& steps,
                                  std::size_t cut) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < cut; ++i)
    if (!synced(steps, i, cut)) out.push_back(i);
  return out;
}

// The disk after a cut before step `cut`, keeping the unsynced steps
// `pending` whose bit is set in `kept`.
Disk after_cut(const Disk& start, const std::vector<Step>& steps,
               std::size_t cut, const std::vector<std::size_t>& pending,
               std::uint64_t kept) {
  Disk disk = start;
  std::size_t next = 0;
  for (std::size_t i = 0; i < cut; ++i) {
    bool keep = true;
    if (next < pending.size() && pending[next] == i)
      keep = (kept >> next++ & 1) != 0;
    if (keep) apply(&disk, steps[i]);
  }
  return disk;
}

constexpr const char* DAT = "DATA/USERFILE.DAT";
constexpr const char* JNL = "DATA/USERFILE.JNL";

class PowerCut : public InBoardTest {
 protected:
  struct Ran {
    int status;
    std::string out, err;
  };
  // One run in process over the board's files, with KELPIE_USERS `users`.
  Ran run(const std::vector<std::string>& args, const std::string& users = "",
          FaultyHost* through = nullptr) {
    ArgVector argv("kelpie", args);
    FaultyHost plain(host::system_host());
    FaultyHost& host = through != nullptr ? *through : plain;
    host.set_users(users);
    int status = run_main(argv.argc(), argv.argv(), host);
    return {status, host.out, host.err};
  }
  // The steps of a set run over every user from the disk `start`, and the
  // data file it leaves.
  std::vector<Step> record_set_run(const Disk& start,
                                   const std::vector<std::string>& args,
                                   std::string* after) {
    write_disk(board_, start);
    RecordingHost recorder(host::system_host(), start);
    std::vector<std::string> words{"*"};
    words.insert(words.end(), args.begin(), args.end());
    Ran r = run(words, "*", &recorder);
    EXPECT_EQ(r.status, 0) << r.err;
    *after = board_.read(DAT);
    return recorder.steps();
  }

  // The board that a cut leaves, then the next run: USERFILE.DAT is
  // `before` or `after` (exactly `before` when the cut came before the
  // run's first write of it, `after` when it came after the journal was
  // made invalid and synced), and no journal is left. Counts the outcome.
  void expect_before_or_after(const Disk& start, const std::vector<Step>& steps,
                              std::size_t cut,
                              const std::vector<std::size_t>& pending,
                              std::uint64_t kept, const std::string& before,
                              const std::string& after) {
    write_disk(board_, after_cut(start, steps, cut, pending, kept));
    Ran r = run({"1", ":0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string got = board_.read(DAT);
    SCOPED_TRACE("cut before step " + std::to_string(cut) + " of " +
                 std::to_string(steps.size()) + ", unsynced steps " +
                 std::to_string(pending.size()) + " kept as " +
                 std::to_string(kept));
    ASSERT_TRUE(got == before || got == after)
        << "the board is neither before nor after the run; " << r.err;
    EXPECT_FALSE(board_.exists(JNL)) << r.err;
    if (cut <= first_data_write(steps)) {
      EXPECT_TRUE(got == before);
    }
    if (cut > invalidation_synced(steps)) {
      EXPECT_TRUE(got == after);
    }
    ++(got == before ? befores_ : afters_);
  }

  // The step of the run's first write of USERFILE.DAT.
  std::size_t first_data_write(const std::vector<Step>& steps) const {
    const int data = data_file();
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].kind == Step::BYTES && steps[i].file == data) return i;
    return steps.size();
  }
  // The step of the last sync of the file that became USERFILE.JNL: the
  // sync of its invalid check value.
  std::size_t invalidation_synced(const std::vector<Step>& steps) const {
    int journal = -1;
    for (const Step& s : steps)
      if (s.kind == Step::RENAME && s.to == JNL) {
        for (const Step& c : steps)
          if (c.kind == Step::CREATE && c.name == s.name) journal = c.file;
      }
    std::size_t last = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].kind == Step::SYNC && steps[i].file == journal) last = i;
    return last;
  }
  int data_file() const { return start_.names.at(DAT); }

  // Every cut, each with every combination of the steps it may keep or
  // lose (at most 2^12), or `samples` seeded ones where there are more.
  void check_every_cut(const std::vector<std::string>& args) {
    std::string after;
    const std::vector<Step> steps = record_set_run(start_, args, &after);
    const std::string before = start_.files.at(data_file());
    ASSERT_NE(before, after);

    for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
      const std::vector<std::size_t> pending = unsynced(steps, cut);
      ASSERT_LE(pending.size(), 12u) << "cut before step " << cut;
      for (std::uint64_t kept = 0; kept < (1u << pending.size()); ++kept)
        expect_before_or_after(start_, steps, cut, pending, kept, before,
                               after);
    }
  }
  void check_sampled_cuts(const std::vector<std::string>& args, int samples,
                          unsigned seed) {
    std::string after;
    const std::vector<Step> steps = record_set_run(start_, args, &after);
    const std::string before = start_.files.at(data_file());
    std::mt19937_64 random(seed);
    for (int i = 0; i < samples; ++i) {
      std::size_t cut = random() % (steps.size() + 1);
      const std::vector<std::size_t> pending = unsynced(steps, cut);
      ASSERT_LE(pending.size(), 64u);
      expect_before_or_after(start_, steps, cut, pending, random(), before,
                             after);
    }
  }
  void report(const char* what) {
    std::cout << what << ": " << befores_ << " cuts left the board before, "
              << afters_ << " after\n";
    EXPECT_GT(befores_, 0);
    EXPECT_GT(afters_, 0);
  }

  void make_board(int users) {
    board_.make_standard(users);
    start_ = read_disk(board_);
  }

  Disk start_;
  int befores_ = 0, afters_ = 0;
};

TEST_F(PowerCut, EveryCutOfASetOfTwoUsersLeavesItBeforeOrAfter) {
  make_board(2);
  check_every_cut({"+15", "10"});
  report("+15 10 over 2 users");
}

TEST_F(PowerCut, SampledCutsOfALargerSetWritingAFieldTwice) {
  make_board(12);
  check_sampled_cuts({"+15", "10", ":15", "+15", "5"}, 400, 28);
  report("+15 10 :15 +15 5 over 12 users");
  befores_ = afters_ = 0;
  check_sampled_cuts({"=15", "0", "+15", "10"}, 400, 29);
  report("=15 0 +15 10 over 12 users");
}

// After a cut during the set run, the next run undoes it; a cut at any
// moment of that undo, or after it, keeping or losing each unsynced step,
// never brings the journal back: a change of one user that writes what the
// set would have written, made after it, stays.
TEST_F(PowerCut, AChangeMadeAfterAnUndoStays) {
  make_board(3);
  std::string after;
  const std::vector<Step> set = record_set_run(start_, {"+15", "10"}, &after);
  const std::string before = start_.files.at(data_file());
  // The set's users written, the journal whole and valid: everything before
  // the invalidation kept.
  const std::size_t cut = invalidation_synced(set) - 1;
  const Disk interrupted =
      after_cut(start_, set, cut, unsynced(set, cut), ~std::uint64_t{0});
  ASSERT_EQ(interrupted.files.at(data_file()), after);

  write_disk(board_, interrupted);
  RecordingHost recorder(host::system_host(), interrupted);
  Ran undo = run({"1", ":0"}, "", &recorder);
  ASSERT_EQ(undo.status, 0);
  ASSERT_EQ(undo.err,
            BANNER + text("An interrupted change of 3 users was undone.\n"));
  const std::vector<Step>& steps = recorder.steps();

  std::string want = before;
  const auto field = static_cast<std::size_t>(325);  // user 1's field 15
  want.replace(field, 4, after, field, 4);
  int combinations = 0;
  for (std::size_t cut2 = 0; cut2 <= steps.size(); ++cut2) {
    const std::vector<std::size_t> pending = unsynced(steps, cut2);
    ASSERT_LE(pending.size(), 12u);
    for (std::uint64_t kept = 0; kept < (1u << pending.size()); ++kept) {
      SCOPED_TRACE("cut before step " + std::to_string(cut2) + " of the undo");
      write_disk(board_, after_cut(interrupted, steps, cut2, pending, kept));
      Ran change = run({"1", "+15", "10"});
      ASSERT_EQ(change.status, 0) << change.err;
      Ran show = run({"1", ":0"});
      ASSERT_EQ(show.status, 0);
      EXPECT_EQ(show.err, BANNER);
      ASSERT_EQ(board_.read(DAT), want);
      EXPECT_FALSE(board_.exists(JNL));
      ++combinations;
    }
  }
  std::cout << combinations << " cuts of the undo, each with a change after\n";
}

// Another program writes a member's field after the run has journalled it:
// the run stops before it writes that field, undoes what it wrote, and ends
// with 3; the other program's bytes stay.
class ChangingBehindTheRun : public FaultyHost {
 public:
  ChangingBehindTheRun(host::Host& inner, std::string path, off_t pos,
                       std::string bytes)
      : FaultyHost(inner),
        path_(std::move(path)),
        pos_(pos),
        bytes_(std::move(bytes)) {}
  bool rename(const std::string& from, const std::string& to) override {
    bool renamed = FaultyHost::rename(from, to);
    int fd = ::open(path_.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes_.data(), bytes_.size(), pos_),
              static_cast<ssize_t>(bytes_.size()));
    close(fd);
    return renamed;
  }

 private:
  std::string path_;
  off_t pos_;
  std::string bytes_;
};

TEST_F(PowerCut, AFieldThatAnotherProgramChangedStopsTheRunAndItIsUndone) {
  for (int changed_user : {1, 3}) {
    SCOPED_TRACE("user " + std::to_string(changed_user));
    make_board(3);
    const std::string before = board_.read(DAT);
    const std::string theirs = int16_bytes(4321);
    const auto pos = static_cast<off_t>(board::field_pos(changed_user, 18));
    ChangingBehindTheRun other(host::system_host(), board_.path(DAT), pos,
                               theirs);
    Ran r = run({"*", ":0", "=18", "7"}, "*", &other);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, IO_MESSAGE + text("USERFILE.DAT was changed by another "
                                       "program during this run; no user was "
                                       "changed.\n"));
    std::string want = before;
    board::set_field_bytes(want, changed_user, 18, theirs);
    EXPECT_EQ(board_.read(DAT), want);
    EXPECT_TRUE(board_files_only(board_.entries("DATA")));
  }
}

}  // namespace
}  // namespace kelpie::testing
