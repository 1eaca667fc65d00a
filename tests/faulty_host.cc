#include "faulty_host.h"

#include <cerrno>

namespace kelpie::testing {

const char* call_name(CallKind kind) {
  switch (kind) {
    case CallKind::kOpen:
      return "open";
    case CallKind::kSeek:
      return "seek";
    case CallKind::kSeekEnd:
      return "seek_end";
    case CallKind::kRead:
      return "read";
    case CallKind::kWrite:
      return "write";
    case CallKind::kFlush:
      return "flush";
    case CallKind::kClose:
      return "close";
  }
  return "?";
}

bool FaultyHost::count(CallKind kind, const host::File* file,
                       const std::string& path, std::size_t size,
                       host::OpenMode mode) {
  Call call{kind, path, file != nullptr ? file->pos : 0, size, mode};
  if (file != nullptr) {
    auto it = paths_.find(file->handle);
    call.path = it != paths_.end() ? it->second : "?";
  }
  calls_.push_back(call);
  own_error_ = false;
  if (static_cast<int>(calls_.size()) != fail_at_) return false;
  hit_ = true;
  return true;
}

bool FaultyHost::open(const std::string& path, host::OpenMode mode,
                      host::File* file) {
  if (count(CallKind::kOpen, nullptr, path, 0, mode)) return failed(EIO);
  if (!inner_.open(path, mode, file)) return false;
  paths_[file->handle] = path;
  return true;
}

bool FaultyHost::seek(host::File& file, std::int64_t pos) {
  if (file.standard) return inner_.seek(file, pos);
  if (count(CallKind::kSeek, &file, "", 0)) return failed(EIO);
  return inner_.seek(file, pos);
}

bool FaultyHost::seek_end(host::File& file) {
  if (file.standard) return inner_.seek_end(file);
  if (count(CallKind::kSeekEnd, &file, "", 0)) return failed(EIO);
  return inner_.seek_end(file);
}

std::size_t FaultyHost::read(host::File& file, void* buf, std::size_t n) {
  if (file.standard) return inner_.read(file, buf, n);
  if (!count(CallKind::kRead, &file, "", n)) return inner_.read(file, buf, n);
  std::size_t done =
      mode_ == FaultMode::kShort ? inner_.read(file, buf, n / 2) : 0;
  failed(EIO);
  return done;
}

std::size_t FaultyHost::write(host::File& file, const void* buf,
                              std::size_t n) {
  if (file.standard) {
    (file.handle == inner_.std_error().handle ? err : out)
        .append(static_cast<const char*>(buf), n);
    return n;
  }
  if (!count(CallKind::kWrite, &file, "", n)) return inner_.write(file, buf, n);
  std::size_t done =
      mode_ == FaultMode::kShort ? inner_.write(file, buf, n / 2) : 0;
  failed(ENOSPC);
  return done;
}

bool FaultyHost::flush(host::File& file) {
  if (file.standard) return true;
  if (count(CallKind::kFlush, &file, "", 0)) return failed(EIO);
  return inner_.flush(file);
}

bool FaultyHost::close(host::File& file) {
  if (file.standard) return inner_.close(file);
  bool fault = count(CallKind::kClose, &file, "", 0);
  paths_.erase(file.handle);
  bool ok = inner_.close(file);  // closed whatever the result
  return fault ? failed(EIO) : ok;
}

}  // namespace kelpie::testing
