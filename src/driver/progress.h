// The progress line of a run over a set of users: "N of M users" on standard
// error, rewritten in place, for the person who watches a long run at a
// terminal while its result lines go elsewhere (a log file, "." or "/FILE").
//
// It is shown only when standard error is a terminal and the result lines do
// not go to that same terminal, where the line would be mixed into them;
// never into a file, a pipe or NUL. It first shows once the run has gone on
// for a second, then at most four times a second, each time in place of the
// last. The stream blanks it before any other text it writes; finish blanks
// it at the end of the run. The time is the host's clock.

#ifndef KELPIE_DRIVER_PROGRESS_H_
#define KELPIE_DRIVER_PROGRESS_H_

#include <cstdint>

#include "driver/out_stream.h"
#include "host/host.h"

namespace kelpie {

// How long a run goes before its progress first shows, and how long it is
// shown at least before it is rewritten, in milliseconds.
inline constexpr std::int64_t PROGRESS_DELAY_MS = 1000;
inline constexpr std::int64_t PROGRESS_INTERVAL_MS = 250;

class Progress {
 public:
  // The progress of `total` users on `err` (standard error), whose run
  // writes its result lines to `results`. The run starts now.
  Progress(host::Host& host, OutStream& err, const OutStream& results,
           int total)
      : host_(host),
        err_(err),
        total_(total),
        on_terminal_(host.terminal(err.handle(), results.handle()) ==
                     host::Terminal::APART) {
    // The clock is asked only where the line can show.
    if (on_terminal_) next_ = host_.clock_ms() + PROGRESS_DELAY_MS;
  }

  // `done` users of the total have run their phrases.
  void users_done(int done);

 private:
  host::Host& host_;
  OutStream& err_;
  int total_;
  bool on_terminal_;  // standard error is a terminal apart from the results
  std::int64_t next_ = 0;  // the clock's time from which it may show again
};

}  // namespace kelpie

#endif  // KELPIE_DRIVER_PROGRESS_H_
