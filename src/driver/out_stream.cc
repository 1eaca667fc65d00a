// The stream's buffer, and the line in place that it blanks before any other
// text.

#include "driver/out_stream.h"

#include <cstring>

namespace kelpie {

void OutStream::write(std::string_view text) {
  if (shown_ != 0) {
    const std::size_t width = shown_;
    shown_ = 0;
    write("\r");
    blank(0, width);
    write("\r");
  }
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
  blank(line.size(), width);
  flush();
  shown_ = width;
}

void OutStream::blank(std::size_t from, std::size_t to) {
  for (; from < to; ++from) write(" ");
}

}  // namespace kelpie
