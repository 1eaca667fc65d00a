// When the progress line shows, and its text.

#include "driver/progress.h"

#include <string>

namespace kelpie {

Progress::Progress(host::Host& host, OutStream& err, const OutStream& results,
                   int total)
    : host_(host),
      err_(err),
      total_(total),
      on_terminal_(host.terminal(err.handle(), results.handle()) ==
                   host::Terminal::APART) {
  // The clock is asked only where the line can show.
  if (on_terminal_) next_ = host_.clock_ms() + PROGRESS_DELAY_MS;
}

void Progress::users_done(int done) {
  if (!on_terminal_) return;
  const std::int64_t now = host_.clock_ms();
  if (now < next_) return;
  next_ = now + PROGRESS_INTERVAL_MS;
  err_.show_line(std::to_string(done) + " of " + std::to_string(total_) +
                 " users");
}

}  // namespace kelpie
