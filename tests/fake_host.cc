#include "fake_host.h"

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

bool FakeHost::open(const std::string& path, host::OpenMode mode,
                    host::File* file) {
  opened_.push_back(path);
  std::string p = normal(path);
  if (is_dir(p)) {
    error_ = EISDIR;
    return false;
  }
  bool creating = mode == host::OpenMode::kCreate ||
                  mode == host::OpenMode::kCreateExclusive;
  if (files_.count(p) == 0 && !creating) {
    error_ = ENOENT;
    return false;
  }
  if (mode == host::OpenMode::kCreateExclusive && files_.count(p) != 0) {
    error_ = EEXIST;
    return false;
  }
  if (creating) files_[p].clear();
  handles_[next_] = p;
  *file = host::File{next_++, 0, creating, false};
  return true;
}

bool FakeHost::seek(host::File& file, std::int64_t pos) {
  if (pos < 0) {
    error_ = EINVAL;
    return false;
  }
  file.pos = pos;
  return true;
}

bool FakeHost::seek_end(host::File& file) {
  file.pos = static_cast<std::int64_t>(files_[handles_[file.handle]].size());
  return true;
}

std::size_t FakeHost::read(host::File& file, void* buf, std::size_t n) {
  const std::string& bytes = files_[handles_[file.handle]];
  auto pos = static_cast<std::size_t>(file.pos);
  std::size_t got = pos >= bytes.size() ? 0 : std::min(n, bytes.size() - pos);
  std::memcpy(buf, bytes.data() + pos, got);
  file.pos += static_cast<std::int64_t>(got);
  return got;
}

std::size_t FakeHost::write(host::File& file, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  if (file.standard) {
    (file.handle == 1 ? out : err).append(p, n);
    return n;
  }
  std::string& bytes = files_[handles_[file.handle]];
  if (file.sequential) {
    bytes.append(p, n);
    return n;
  }
  auto pos = static_cast<std::size_t>(file.pos);
  if (bytes.size() < pos + n) bytes.resize(pos + n, '\0');
  bytes.replace(pos, n, p, n);
  file.pos += static_cast<std::int64_t>(n);
  return n;
}

bool FakeHost::close(host::File& file) {
  handles_.erase(file.handle);
  file.handle = -1;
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
  if (!is_dir(d)) {
    error_ = ENOENT;
    return false;
  }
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
  return true;
}

bool FakeHost::remove(const std::string& path) {
  return files_.erase(normal(path)) != 0;
}

}  // namespace kelpie::testing
