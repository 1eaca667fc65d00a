#include "fake_host.h"

#include <algorithm>
#include <cerrno>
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

int FakeHost::open(const std::string& path, host::OpenMode mode,
                   host::Handle* handle) {
  opened_.push_back(path);
  std::string p = normal(path);
  if (is_dir(p)) return EISDIR;
  bool creating = mode == host::OpenMode::kCreate ||
                  mode == host::OpenMode::kCreateExclusive;
  if (files_.count(p) == 0 && !creating) return ENOENT;
  if (mode == host::OpenMode::kCreateExclusive && files_.count(p) != 0)
    return EEXIST;
  if (creating) files_.try_emplace(p);  // created when missing, not emptied
  handles_[next_] = p;
  *handle = next_++;
  return 0;
}

int FakeHost::lookup(const std::string& path) {
  std::string p = normal(path);
  return files_.count(p) != 0 || is_dir(p) ? 0 : ENOENT;
}

int FakeHost::info(host::Handle handle, host::FileInfo* info) {
  const std::string& path = handles_.at(handle);
  auto [it, added] = ids_.try_emplace(path, ids_.size() + 1);
  *info = host::FileInfo{true, 1, it->second,
                         static_cast<std::int64_t>(files_[path].size())};
  return 0;
}

int FakeHost::read_at(host::Handle handle, std::int64_t pos, void* buf,
                      std::size_t n, std::size_t* got) {
  *got = 0;
  if (pos < 0) return EINVAL;
  const std::string& bytes = files_[handles_.at(handle)];
  auto at = static_cast<std::size_t>(pos);
  *got = at >= bytes.size() ? 0 : std::min(n, bytes.size() - at);
  std::memcpy(buf, bytes.data() + at, *got);
  return 0;
}

int FakeHost::write_at(host::Handle handle, std::int64_t pos, const void* buf,
                       std::size_t n) {
  if (pos < 0) return EINVAL;
  std::string& bytes = files_[handles_.at(handle)];
  auto at = static_cast<std::size_t>(pos);
  if (bytes.size() < at + n) bytes.resize(at + n, '\0');
  bytes.replace(at, n, static_cast<const char*>(buf), n);
  return 0;
}

int FakeHost::append(host::Handle handle, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  if (handle == 1 || handle == 2)
    (handle == 1 ? out : err).append(p, n);
  else
    files_[handles_.at(handle)].append(p, n);
  return 0;
}

int FakeHost::size(host::Handle handle, std::int64_t* bytes) {
  *bytes = static_cast<std::int64_t>(files_[handles_.at(handle)].size());
  return 0;
}

int FakeHost::truncate(host::Handle handle) {
  files_[handles_.at(handle)].clear();
  return 0;
}

int FakeHost::close(host::Handle handle) {
  handles_.erase(handle);
  return 0;
}

int FakeHost::current_drive(char* letter) {
  if (drive_ == 0) return ENOENT;
  *letter = drive_;
  return 0;
}

int FakeHost::drive_directory(char letter, std::string* dir) {
  auto it = drive_dirs_.find(letter);
  if (it == drive_dirs_.end()) return ENOENT;
  *dir = it->second;
  return 0;
}

const char* FakeHost::env(const char* name) {
  auto it = env_.find(name);
  return it == env_.end() ? nullptr : it->second.c_str();
}

int FakeHost::list_dir(const std::string& dir,
                       std::vector<std::string>* names) {
  std::string d = normal(dir);
  if (d == ".") d.clear();
  if (!is_dir(d)) return ENOENT;
  names->clear();
  auto add_child = [&](const std::string& path) {
    std::string prefix = d.empty() ? "" : d == "/" ? "/" : d + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix))
      return;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') == std::string::npos) names->push_back(rest);
  };
  for (const auto& [path, bytes] : files_) add_child(path);
  for (const auto& path : dirs_) add_child(path);
  // Listed in an order of the fake's own, as a real folder may be: the
  // reverse of byte order, so that no caller can rely on a sorted listing.
  std::reverse(names->begin(), names->end());
  return 0;
}

int FakeHost::remove(const std::string& path) {
  return files_.erase(normal(path)) != 0 ? 0 : ENOENT;
}

}  // namespace kelpie::testing
