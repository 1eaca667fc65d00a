#include "faulty_host.h"

namespace kelpie::testing {

const char* call_name(CallKind kind) {
  switch (kind) {
    case CallKind::OPEN:
      return "open";
    case CallKind::ENTRY:
      return "entry";
    case CallKind::INFO:
      return "info";
    case CallKind::READ_AT:
      return "read_at";
    case CallKind::WRITE_AT:
      return "write_at";
    case CallKind::APPEND:
      return "append";
    case CallKind::TRUNCATE:
      return "truncate";
    case CallKind::LOCK:
      return "try_lock";
    case CallKind::UNLOCK:
      return "unlock";
    case CallKind::SYNC:
      return "sync";
    case CallKind::CLOSE:
      return "close";
    case CallKind::REMOVE:
      return "remove";
    case CallKind::RENAME:
      return "rename";
    case CallKind::SYNC_FOLDER:
      return "sync_folder";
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
  return mode_ == FaultMode::FROM_THEN_ON &&
         calls_[static_cast<std::size_t>(fail_at_ - 1)].kind == kind;
}

host::Opened FaultyHost::open(const std::string& path, host::OpenMode mode,
                              host::Handle* handle) {
  if (count(CallKind::OPEN, host::NO_HANDLE, path, 0, 0, mode))
    return host::Opened::REFUSED;
  host::Opened opened = inner_.open(path, mode, handle);
  if (opened == host::Opened::OPENED) paths_[*handle] = path;
  return opened;
}

host::Entry FaultyHost::entry(const std::string& path) {
  if (count(CallKind::ENTRY, host::NO_HANDLE, path, 0, 0))
    return host::Entry::REFUSED;
  return inner_.entry(path);
}

bool FaultyHost::identity(const std::string& path, host::FileInfo* info) {
  if (count(CallKind::ENTRY, host::NO_HANDLE, path, 0, 0)) return false;
  return inner_.identity(path, info);
}

host::Opened FaultyHost::create_unnamed(host::Handle* handle) {
  if (count(CallKind::OPEN, host::NO_HANDLE, ".", 0, 0,
            host::OpenMode::CREATE_EXCLUSIVE))
    return host::Opened::REFUSED;
  host::Opened opened = inner_.create_unnamed(handle);
  if (opened == host::Opened::OPENED) paths_[*handle] = ".";
  return opened;
}

bool FaultyHost::info(host::Handle handle, host::FileInfo* info) {
  if (is_standard(handle)) return false;  // captured: no file of the system
  if (count(CallKind::INFO, handle, "", 0, 0)) return false;
  return inner_.info(handle, info);
}

host::Read FaultyHost::read_at(host::Handle handle, std::int64_t pos, void* buf,
                               std::size_t n, std::size_t* got) {
  if (!count(CallKind::READ_AT, handle, "", pos, n))
    return inner_.read_at(handle, pos, buf, n, got);
  *got = 0;
  if (mode_ == FaultMode::SHORT) inner_.read_at(handle, pos, buf, n / 2, got);
  return read_;
}

bool FaultyHost::write_at(host::Handle handle, std::int64_t pos,
                          const void* buf, std::size_t n) {
  if (!count(CallKind::WRITE_AT, handle, "", pos, n))
    return inner_.write_at(handle, pos, buf, n);
  if (mode_ == FaultMode::SHORT) inner_.write_at(handle, pos, buf, n / 2);
  return false;
}

bool FaultyHost::append(host::Handle handle, const void* buf, std::size_t n) {
  if (is_standard(handle)) {
    (handle == inner_.std_error() ? err : out)
        .append(static_cast<const char*>(buf), n);
    return true;
  }
  if (!count(CallKind::APPEND, handle, "", 0, n))
    return inner_.append(handle, buf, n);
  if (mode_ == FaultMode::SHORT) inner_.append(handle, buf, n / 2);
  return false;
}

bool FaultyHost::truncate(host::Handle handle) {
  if (count(CallKind::TRUNCATE, handle, "", 0, 0)) return false;
  return inner_.truncate(handle);
}

host::Locked FaultyHost::try_lock(host::Handle handle, std::int64_t pos,
                                  std::int64_t n) {
  if (count(CallKind::LOCK, handle, "", pos, 0)) return lock_;
  return inner_.try_lock(handle, pos, n);
}

host::Unlocked FaultyHost::unlock(host::Handle handle, std::int64_t pos,
                                  std::int64_t n) {
  if (count(CallKind::UNLOCK, handle, "", pos, 0))
    return host::Unlocked::FAILED;
  return inner_.unlock(handle, pos, n);
}

bool FaultyHost::sync(host::Handle handle) {
  if (count(CallKind::SYNC, handle, "", 0, 0)) return false;
  return inner_.sync(handle);
}

bool FaultyHost::remove(const std::string& path) {
  if (count(CallKind::REMOVE, host::NO_HANDLE, path, 0, 0)) return false;
  return inner_.remove(path);
}

// Traced with the name it renames; the new name is the journal's own.
bool FaultyHost::rename(const std::string& from, const std::string& to) {
  if (count(CallKind::RENAME, host::NO_HANDLE, from, 0, 0)) return false;
  return inner_.rename(from, to);
}

bool FaultyHost::sync_folder(const std::string& dir) {
  if (count(CallKind::SYNC_FOLDER, host::NO_HANDLE, dir, 0, 0)) return false;
  return inner_.sync_folder(dir);
}

bool FaultyHost::close(host::Handle handle) {
  bool fault = count(CallKind::CLOSE, handle, "", 0, 0);
  paths_.erase(handle);
  bool closed = inner_.close(handle);  // closed whatever the result
  return !fault && closed;
}

}  // namespace kelpie::testing
