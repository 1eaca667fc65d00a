// A text stream for result lines and messages, over a host file.
//
// Lines are gathered in memory and handed to the file when the buffer fills
// and at flush, so a run writes its result lines with one call. A failed
// write is remembered and later text is dropped; the run's result does not
// depend on it.

#ifndef KELPIE_DRIVER_OUT_STREAM_H_
#define KELPIE_DRIVER_OUT_STREAM_H_

#include <cstddef>
#include <string_view>

#include "host/host.h"

namespace kelpie {

class OutStream {
 public:
  OutStream(host::Host& host, host::Handle handle)
      : host_(host), handle_(handle) {}
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  void write(std::string_view text);
  void flush();
  // Closes the stream for the run: nothing written before or after reaches
  // the file.
  void shut() {
    used_ = 0;
    failed_ = true;
  }

 private:
  host::Host& host_;
  host::Handle handle_;
  char buf_[4096];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace kelpie

#endif  // KELPIE_DRIVER_OUT_STREAM_H_
