// The stream's buffer, and the line in place that it blanks before any other
// text.

#include "driver/out_stream.h"

#include <cstring>

namespace kelpie {

void OutStream::write(std::string_view text) {
  if (shown_ != 0) erase_line();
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

void OutStream::show_line(std::string_view line) {
  // A shorter line covers what is left of the longer one with blanks.
  const std::size_t width = line.size() > shown_ ? line.size() : shown_;
  shown_ = 0;
  write("\r");
  write(line);
  for (std::size_t n = line.size(); n < width; ++n) write(" ");
  flush();
  shown_ = width;
}

void OutStream::erase_line() {
  const std::size_t width = shown_;
  if (width == 0) return;
  shown_ = 0;
  write("\r");
  for (std::size_t n = 0; n < width; ++n) write(" ");
  write("\r");
}

}  // namespace kelpie
