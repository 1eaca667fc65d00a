#include "faulty_host.h"

#include <cerrno>

namespace kelpie::testing {

const char* call_name(CallKind kind) {
  switch (kind) {
    case CallKind::kOpen:
      return "open";
    case CallKind::kLookup:
      return "lookup";
    case CallKind::kInfo:
      return "info";
    case CallKind::kReadAt:
      return "read_at";
    case CallKind::kWriteAt:
      return "write_at";
    case CallKind::kAppend:
      return "append";
    case CallKind::kSize:
      return "size";
    case CallKind::kTruncate:
      return "truncate";
    case CallKind::kLock:
      return "try_lock";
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
  auto n = static_cast<int>(calls_.size());
  if (fail_at_ == 0 || n < fail_at_) return false;
  if (n == fail_at_) {
    hit_ = true;
    return true;
  }
  return mode_ == FaultMode::kFromThenOn &&
         calls_[static_cast<std::size_t>(fail_at_ - 1)].kind == kind;
}

int FaultyHost::open(const std::string& path, host::OpenMode mode,
                     host::Handle* handle) {
  if (count(CallKind::kOpen, host::NO_HANDLE, path, 0, 0, mode))
    return error(EIO);
  int result = inner_.open(path, mode, handle);
  if (result == 0) paths_[*handle] = path;
  return result;
}

int FaultyHost::lookup(const std::string& path) {
  if (count(CallKind::kLookup, host::NO_HANDLE, path, 0, 0)) return error(EIO);
  return inner_.lookup(path);
}

int FaultyHost::info(host::Handle handle, host::FileInfo* info) {
  if (count(CallKind::kInfo, handle, "", 0, 0)) return error(EIO);
  return inner_.info(handle, info);
}

int FaultyHost::read_at(host::Handle handle, std::int64_t pos, void* buf,
                        std::size_t n, std::size_t* got) {
  if (!count(CallKind::kReadAt, handle, "", pos, n))
    return inner_.read_at(handle, pos, buf, n, got);
  *got = 0;
  if (mode_ == FaultMode::kShort) inner_.read_at(handle, pos, buf, n / 2, got);
  return error(EIO);
}

int FaultyHost::write_at(host::Handle handle, std::int64_t pos, const void* buf,
                         std::size_t n) {
  if (!count(CallKind::kWriteAt, handle, "", pos, n))
    return inner_.write_at(handle, pos, buf, n);
  if (mode_ == FaultMode::kShort) inner_.write_at(handle, pos, buf, n / 2);
  return error(ENOSPC);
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
  return error(ENOSPC);
}

int FaultyHost::size(host::Handle handle, std::int64_t* bytes) {
  if (count(CallKind::kSize, handle, "", 0, 0)) return error(EIO);
  return inner_.size(handle, bytes);
}

int FaultyHost::truncate(host::Handle handle) {
  if (count(CallKind::kTruncate, handle, "", 0, 0)) return error(EIO);
  return inner_.truncate(handle);
}

int FaultyHost::try_lock(host::Handle handle, std::int64_t pos,
                         std::int64_t n) {
  if (count(CallKind::kLock, handle, "", pos, 0)) return error(EIO);
  return inner_.try_lock(handle, pos, n);
}

int FaultyHost::close(host::Handle handle) {
  bool fault = count(CallKind::kClose, handle, "", 0, 0);
  paths_.erase(handle);
  int result = inner_.close(handle);  // closed whatever the result
  return fault ? error(EIO) : result;
}

}  // namespace kelpie::testing
