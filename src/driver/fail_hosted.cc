// How a failure reaches finish in the hosted builds (POSIX and Windows): as
// a Failure thrown to run_to_finish, which catches it once. So the unit
// tests can catch a failure too.

#include <exception>
#include <utility>

#include "driver/finish.h"
#include "driver/run.h"
#include "result_code.h"

namespace kelpie {

void fail(ResultCode code, std::string note) {
  throw Failure{code, std::move(note)};
}

int run_to_finish(Run& run, RunSteps steps, int argc, char** argv) {
  try {
    steps(run, argc, argv);
  } catch (const Failure& failure) {
    return finish(run, failure.code, failure.note);
  } catch (const std::exception&) {
    // Memory ran out: the run still ends through finish, as an I/O error.
    return finish(run, RC_IO);
  }
  return finish(run, RC_OK);
}

}  // namespace kelpie
