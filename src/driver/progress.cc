// When the progress line shows, and its text.

#include "driver/progress.h"

#include <cstdio>
#include <string_view>

namespace kelpie {

void Progress::users_done(int done) {
  if (!on_terminal_) return;
  const std::int64_t now = host_.clock_ms();
  if (now < next_) return;
  next_ = now + PROGRESS_INTERVAL_MS;
  // snprintf, which every build has already, writes the numbers: at most
  // "32767 of 32767 users".
  char line[32];
  int n = std::snprintf(line, sizeof line, "%d of %d users", done, total_);
  err_.show_line(std::string_view(line, static_cast<std::size_t>(n)));
}

}  // namespace kelpie
