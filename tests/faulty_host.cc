#include "faulty_host.h"

#include <cerrno>

namespace kelpie::testing {

const char* call_name(CallKind kind) {
  switch (kind) {
    case CallKind::kOpen:
      return "open";
    case CallKind::kReadAt:
      return "read_at";
    case CallKind::kWriteAt:
      return "write_at";
    case CallKind::kAppend:
      return "append";
    case CallKind::kSize:
      return "size";
    case CallKind::kClose:
      return "close";
  }
  return "?";
}

bool FaultyHost::count(CallKind kind, host::Handle handle,
                       const std::string& path, std::int64_t pos,
                       std::size_t size, host::OpenMode mode) {
  Call call{kind, path, pos, size, mode};
  if (handle != host::NO_HANDLE) {
    auto it = paths_.find(handle);
    call.path = it != paths_.end() ? it->second : "?";
  }
  calls_.push_back(call);
  if (static_cast<int>(calls_.size()) != fail_at_) return false;
  hit_ = true;
  return true;
}

int FaultyHost::open(const std::string& path, host::OpenMode mode,
                     host::Handle* handle) {
  if (count(CallKind::kOpen, host::NO_HANDLE, path, 0, 0, mode)) return EIO;
  int error = inner_.open(path, mode, handle);
  if (error == 0) paths_[*handle] = path;
  return error;
}

int FaultyHost::read_at(host::Handle handle, std::int64_t pos, void* buf,
                        std::size_t n, std::size_t* got) {
  if (!count(CallKind::kReadAt, handle, "", pos, n))
    return inner_.read_at(handle, pos, buf, n, got);
  *got = 0;
  if (mode_ == FaultMode::kShort) inner_.read_at(handle, pos, buf, n / 2, got);
  return EIO;
}

int FaultyHost::write_at(host::Handle handle, std::int64_t pos, const void* buf,
                         std::size_t n) {
  if (!count(CallKind::kWriteAt, handle, "", pos, n))
    return inner_.write_at(handle, pos, buf, n);
  if (mode_ == FaultMode::kShort) inner_.write_at(handle, pos, buf, n / 2);
  return ENOSPC;
}

int FaultyHost::append(host::Handle handle, const void* buf, std::size_t n) {
  if (is_standard(handle)) {
    (handle == inner_.std_error() ? err : out)
        .append(static_cast<const char*>(buf), n);
    return 0;
  }
  if (!count(CallKind::kAppend, handle, "", 0, n))
    return inner_.append(handle, buf, n);
  if (mode_ == FaultMode::kShort) inner_.append(handle, buf, n / 2);
  return ENOSPC;
}

int FaultyHost::size(host::Handle handle, std::int64_t* bytes) {
  if (count(CallKind::kSize, handle, "", 0, 0)) return EIO;
  return inner_.size(handle, bytes);
}

int FaultyHost::close(host::Handle handle) {
  bool fault = count(CallKind::kClose, handle, "", 0, 0);
  paths_.erase(handle);
  int error = inner_.close(handle);  // closed whatever the result
  return fault ? EIO : error;
}

}  // namespace kelpie::testing
