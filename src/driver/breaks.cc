// How a run acts on the breaks that the host counts (breaks.h).

#include "driver/breaks.h"

#include "driver/run.h"
#include "result_code.h"

namespace kelpie {

unsigned break_mark(const Run& run) {
  return run.host.breaks_asked();
}

bool break_since(const Run& run, unsigned mark) {
  return break_mark(run) != mark;
}

void act_on_break(Run& run) {
  if (!run.breaks.ignored && break_since(run, run.breaks.dealt_with))
    stop_at_break(run);
}

void stop_at_break(Run& run) {
  run.breaks.dealt_with = break_mark(run);
  run.breaks.stopped = true;
  fail(RC_IO);
}

IgnoredBreaks::IgnoredBreaks(Run& run)
    : run_(run), was_ignored_(run.breaks.ignored) {
  run_.breaks.ignored = true;
}

IgnoredBreaks::~IgnoredBreaks() {
  run_.breaks.dealt_with = break_mark(run_);
  run_.breaks.ignored = was_ignored_;
}

void BreakWatch::between_tries() {
  act_on_break(run_);
}

}  // namespace kelpie
