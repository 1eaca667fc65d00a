#include "driver/out_stream.h"

#include <cstring>

namespace kelpie {

void OutStream::write(std::string_view text) {
  if (text.size() > sizeof buf_ - used_) flush();
  if (text.size() > sizeof buf_) {
    if (!failed_ && !host_.append(handle_, text.data(), text.size()))
      failed_ = lost_ = true;
    return;
  }
  std::memcpy(buf_ + used_, text.data(), text.size());
  used_ += text.size();
}

void OutStream::flush() {
  if (used_ > 0 && !failed_ && !host_.append(handle_, buf_, used_))
    failed_ = lost_ = true;
  used_ = 0;
}

}  // namespace kelpie
