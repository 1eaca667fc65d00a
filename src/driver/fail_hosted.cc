// How a failure reaches finish in the hosted builds (POSIX and Windows): as
// a Failure thrown to run_to_finish, which catches it once. So the unit
// tests can catch a failure too. These builds compare the standard streams
// with the board's files, so a failure before the board was looked for
// finds its files first.

#include <exception>
#include <utility>

#include "driver/finish.h"
#include "driver/run.h"
#include "result_code.h"

namespace kelpie {

void fail(ResultCode code, std::string note) {
  throw Failure{code, std::move(note)};
}

namespace {

// A run that fails before it looks for the board's files (the usage screen,
// a refusal of its own) must not write into one of them either, through a
// standard stream that is a regular file: it finds them first, quietly, so
// that finish gives such a stream no byte. What the search meets is none of
// the run's business: a failure on the way, memory running out included,
// leaves the files not yet found unknown, and the run keeps its own code.
// A stream that is no regular file is never a board file, and one named
// like a board file gets no byte anyway: neither costs a search.
void find_board_files_for_streams(Run& run) {
  const StandardStreams& streams = run.streams;
  if (run.board.looked_for || ((!streams.out.regular || streams.out_named) &&
                               (!streams.err.regular || streams.err_named)))
    return;
  try {
    find_board_files(run.host, &run.board);
  } catch (const std::exception&) {
  }
}

}  // namespace

int run_to_finish(Run& run, RunSteps steps, int argc, char** argv) {
  try {
    steps(run, argc, argv);
  } catch (const Failure& failure) {
    find_board_files_for_streams(run);
    return finish(run, failure.code, failure.note);
  } catch (const std::exception&) {
    // Memory ran out: the run still ends through finish, as an I/O error.
    find_board_files_for_streams(run);
    return finish(run, RC_IO);
  }
  return finish(run, RC_OK);
}

}  // namespace kelpie
