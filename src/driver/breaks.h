// Ctrl-C and Ctrl-Break, as a run acts on them. On DOS the program's own
// handler only counts each break that the caller asks for, and DOS carries
// on with the call that it interrupted (Host::breaks_asked tells the
// count); on the other platforms no break reaches the run. The run looks
// at the count at points of its own, so that a break never cuts a command
// in two: before each command (and so before each user of a set), and
// between the tries of a wait for a locked record, which a break cuts
// short. A break found there ends the run with code 3 and no failure line
// or message; finish writes out the result lines and removes the "."
// option's file, as it does at every ending, so that every change made has
// its line. A break during the last command, or after it, changes nothing:
// the run ends with its own code.
//
// A step that must know whether a break came while it ran keeps a mark
// (break_mark) and asks break_since, whether breaks are ignored or not; a
// step that must not be stopped (an undo) ignores breaks while an
// IgnoredBreaks lives.

#ifndef KELPIE_DRIVER_BREAKS_H_
#define KELPIE_DRIVER_BREAKS_H_

#include "board/user_record.h"

namespace kelpie {

struct Run;

// What the run knows of the breaks asked: a part of Run.
struct BreakState {
  // The host's count of breaks when the run last dealt with them: another
  // count means a break that the run has yet to act on.
  unsigned dealt_with = 0;
  bool ignored = false;  // no point of the run acts on a break
  bool stopped = false;  // the run ends at a break: finish writes no
                         // failure line and no message of its code
};

// The host's count of breaks now, to ask break_since about later.
unsigned break_mark(const Run& run);
// Whether a break was asked since `mark` was taken, ignored or not.
bool break_since(const Run& run, unsigned mark);

// A point where the run looks: when a break was asked that the run has not
// dealt with, and breaks are not ignored, it ends the run as a break ends
// it. Otherwise it returns.
void act_on_break(Run& run);
// Ends the run as a break ends it: code 3, no failure line, no message.
[[noreturn]] void stop_at_break(Run& run);

// While one lives, no point of the run acts on a break. The breaks asked
// meanwhile are then ignored for good: a step that must act on them once
// it is done keeps a mark and asks break_since.
class IgnoredBreaks {
 public:
  explicit IgnoredBreaks(Run& run);
  ~IgnoredBreaks();
  IgnoredBreaks(const IgnoredBreaks&) = delete;
  IgnoredBreaks& operator=(const IgnoredBreaks&) = delete;

 private:
  Run& run_;
  bool was_ignored_;
};

// What the run's waits for a locked record ask between their tries: the
// point of act_on_break.
class BreakWatch final : public WaitWatch {
 public:
  explicit BreakWatch(Run& run) : run_(run) {}
  void between_tries() override;

 private:
  Run& run_;
};

}  // namespace kelpie

#endif  // KELPIE_DRIVER_BREAKS_H_
