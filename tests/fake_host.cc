#include "fake_host.h"

#include <algorithm>
#include <cstring>

namespace kelpie::testing {

std::string FakeHost::normal(const std::string& path) {
  std::string out;
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (out.rfind("./", 0) == 0) out.erase(0, 2);
  return out;
}

bool FakeHost::is_dir(const std::string& path) const {
  return path.empty() || path == "." || dirs_.count(path) != 0;
}

void FakeHost::add_dir(const std::string& path) {
  std::string p = normal(path);
  for (std::size_t cut = p.find('/', 1); cut != std::string::npos;
       cut = p.find('/', cut + 1))
    dirs_.insert(p.substr(0, cut));
  dirs_.insert(p);
}

void FakeHost::add_file(const std::string& path, const std::string& bytes) {
  std::string p = normal(path);
  std::size_t cut = p.rfind('/');
  if (cut != std::string::npos && cut > 0) add_dir(p.substr(0, cut));
  files_[p] = bytes;
}

void FakeHost::set_env(const std::string& name, const std::string& value) {
  env_[name] = value;
}

std::string FakeHost::contents(const std::string& path) const {
  auto it = files_.find(normal(path));
  return it == files_.end() ? "" : it->second;
}

host::Opened FakeHost::open(const std::string& path, host::OpenMode mode,
                            host::Handle* handle) {
  opened_.push_back(path);
  std::string p = normal(path);
  if (is_dir(p)) return host::Opened::REFUSED;
  bool exclusive = mode == host::OpenMode::CREATE_EXCLUSIVE ||
                   mode == host::OpenMode::CREATE_NEW_FILE;
  bool creating = mode == host::OpenMode::CREATE || exclusive;
  if (files_.count(p) == 0 && !creating) return host::Opened::MISSING;
  if (exclusive && files_.count(p) != 0) return host::Opened::EXISTS;
  auto refusal = write_refusals_.find(p);
  if (refusal != write_refusals_.end() && mode != host::OpenMode::READ)
    return mode == host::OpenMode::UPDATE ? refusal->second
                                          : host::Opened::REFUSED;
  if (creating) files_.try_emplace(p);  // created when missing, not emptied
  if (mode == host::OpenMode::READ) read_only_handles_.insert(next_);
  handles_[next_] = p;
  *handle = next_++;
  return host::Opened::OPENED;
}

host::Entry FakeHost::entry(const std::string& path) {
  std::string p = normal(path);
  return files_.count(p) != 0 || is_dir(p) ? host::Entry::EXISTS
                                           : host::Entry::MISSING;
}

// The identity that info gives the file once it is open.
bool FakeHost::identity(const std::string& path, host::FileInfo* info) {
  std::string p = normal(path);
  if (files_.count(p) == 0) return false;
  auto [it, added] = ids_.try_emplace(p, 1, 1000 + ids_.size());
  *info = host::FileInfo{true, it->second.first, it->second.second,
                         static_cast<std::int64_t>(files_[p].size())};
  return true;
}

bool FakeHost::opened_name(const std::string& path, std::string* name) {
  std::size_t cut = path.rfind('/');
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  return true;
}

bool FakeHost::handle_name(host::Handle handle, std::string* name) {
  auto it = stream_names_.find(handle);
  if (it == stream_names_.end()) return false;
  *name = it->second;
  return true;
}

// A "*" is in no name that the fake lists.
constexpr const char* UNNAMED = "*unnamed*";

host::Opened FakeHost::create_unnamed(host::Handle* handle) {
  opened_.push_back(UNNAMED);
  if (unnamed_ != host::Opened::OPENED) return unnamed_;
  files_[UNNAMED].clear();
  handles_[next_] = UNNAMED;
  *handle = next_++;
  return host::Opened::OPENED;
}

void FakeHost::set_identity(const std::string& path, std::uint64_t volume,
                            std::uint64_t file) {
  ids_[normal(path)] = {volume, file};
}

void FakeHost::set_stream_identity(host::Handle stream, std::uint64_t volume,
                                   std::uint64_t file) {
  streams_[stream] = host::FileInfo{true, volume, file, 0};
}

bool FakeHost::info(host::Handle handle, host::FileInfo* info) {
  if (handle == 1 || handle == 2) {
    auto stream = streams_.find(handle);
    if (stream == streams_.end()) return false;
    *info = stream->second;
    return true;
  }
  const std::string& path = handles_.at(handle);
  auto [it, added] = ids_.try_emplace(path, 1, 1000 + ids_.size());
  *info = host::FileInfo{true, it->second.first, it->second.second,
                         static_cast<std::int64_t>(files_[path].size())};
  return true;
}

host::Read FakeHost::read_at(host::Handle handle, std::int64_t pos, void* buf,
                             std::size_t n, std::size_t* got) {
  *got = 0;
  if (pos < 0) return host::Read::FAILED;
  const std::string& bytes = files_[handles_.at(handle)];
  auto at = static_cast<std::size_t>(pos);
  *got = at >= bytes.size() ? 0 : std::min(n, bytes.size() - at);
  std::memcpy(buf, bytes.data() + at, *got);
  return host::Read::DONE;
}

void FakeHost::refuse_writing(const std::string& path, host::Opened answer) {
  write_refusals_[normal(path)] = answer;
}

bool FakeHost::write_at(host::Handle handle, std::int64_t pos, const void* buf,
                        std::size_t n) {
  if (pos < 0 || read_only_handles_.count(handle) != 0) return false;
  std::string& bytes = files_[handles_.at(handle)];
  auto at = static_cast<std::size_t>(pos);
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  bytes.replace(at, n, static_cast<const char*>(buf), n);
  return true;
}

bool FakeHost::append(host::Handle handle, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  if (handle == 1 || handle == 2)
    (handle == 1 ? out : err).append(p, n);
  else if (read_only_handles_.count(handle) != 0)
    return false;
  else
    files_[handles_.at(handle)].append(p, n);
  return true;
}

bool FakeHost::truncate(host::Handle handle) {
  if (read_only_handles_.count(handle) != 0) return false;
  files_[handles_.at(handle)].clear();
  return true;
}

bool FakeHost::close(host::Handle handle) {
  auto it = handles_.find(handle);
  if (it != handles_.end() && it->second == UNNAMED) files_.erase(UNNAMED);
  handles_.erase(handle);
  read_only_handles_.erase(handle);
  return true;
}

bool FakeHost::current_drive(char* letter) {
  if (drive_ == 0) return false;
  *letter = drive_;
  return true;
}

bool FakeHost::drive_directory(char letter, std::string* dir) {
  auto it = drive_dirs_.find(letter);
  if (it == drive_dirs_.end()) return false;
  *dir = it->second;
  return true;
}

const char* FakeHost::env(const char* name) {
  auto it = env_.find(name);
  return it == env_.end() ? nullptr : it->second.c_str();
}

bool FakeHost::list_dir(const std::string& dir,
                        std::vector<std::string>* names) {
  std::string d = normal(dir);
  if (d == ".") d.clear();
  if (!is_dir(d)) return false;
  names->clear();
  auto add_child = [&](const std::string& path) {
    std::string prefix = d.empty() ? "" : d == "/" ? "/" : d + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix))
      return;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') == std::string::npos) names->push_back(rest);
  };
  for (const auto& [path, bytes] : files_)
    if (path != UNNAMED) add_child(path);
  for (const auto& path : dirs_) add_child(path);
  // Listed in an order of the fake's own, as a real folder may be: the
  // reverse of byte order, so that no caller can rely on a sorted listing.
  std::reverse(names->begin(), names->end());
  return true;
}

bool FakeHost::remove(const std::string& path) {
  return files_.erase(normal(path)) != 0;
}

bool FakeHost::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(normal(from));
  if (it == files_.end() || is_dir(normal(to))) return false;
  std::string bytes = std::move(it->second);
  files_.erase(it);
  files_[normal(to)] = std::move(bytes);
  return true;
}

}  // namespace kelpie::testing
