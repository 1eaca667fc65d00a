// A text stream for result lines and messages, over a host file.
//
// Lines are gathered in memory and handed to the file when the buffer fills
// and at flush, so a run writes its result lines with one call. A failed
// write is remembered and later text is dropped; lost() tells the run.
//
// On a terminal, a stream can also show a line that is rewritten in place
// (the progress of a long run): it is blanked again before any other text
// that the stream writes, so that no text is ever left mixed with it.

#ifndef KELPIE_DRIVER_OUT_STREAM_H_
#define KELPIE_DRIVER_OUT_STREAM_H_

#include <cstddef>
#include <string_view>

#include "host/host.h"

namespace kelpie {

// Bytes a stream gathers before it writes, a setting of each build
// (KELPIE_STREAM_BUFFER): DOS keeps them small, since a run's streams live
// on the stack of its one segment.
inline constexpr std::size_t STREAM_BUFFER_SIZE = KELPIE_STREAM_BUFFER;
static_assert(STREAM_BUFFER_SIZE >= 1, "a stream gathers at least a byte");

class OutStream {
 public:
  OutStream(host::Host& host, host::Handle handle)
      : host_(host), handle_(handle) {}
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  // Writes text after the text before, blanking the line in place first.
  void write(std::string_view text);
  void flush();
  // Shows `line` at once in place of the line in place shown so far, from
  // the start of the line (a carriage return), with blanks over the rest of
  // a longer one: the cursor stays after it.
  void show_line(std::string_view line);
  // Blanks the line in place, if one is shown, and leaves the cursor at the
  // start of the blank line; the blanks go out with the next flush.
  void erase_line() { write(""); }
  // Closes the stream for the run: nothing written before or after reaches
  // the file.
  void shut() {
    used_ = 0;
    shown_ = 0;
    failed_ = true;
  }
  host::Handle handle() const { return handle_; }
  // Whether text handed to the file was lost: a write failed, or wrote
  // only part of it. Text of a stream shut for the run is not lost.
  bool lost() const { return lost_; }

 private:
  // Blanks from column `from` to column `to`.
  void blank(std::size_t from, std::size_t to);

  host::Host& host_;
  host::Handle handle_;
  char buf_[STREAM_BUFFER_SIZE];
  std::size_t used_ = 0;
  std::size_t shown_ = 0;  // characters of the line in place on the screen
  bool failed_ = false;    // nothing more reaches the file
  bool lost_ = false;
};

}  // namespace kelpie

#endif  // KELPIE_DRIVER_OUT_STREAM_H_
