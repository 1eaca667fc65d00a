// How a failure reaches finish in the DOS build, which has no exceptions:
// fail calls finish on the run in progress and ends the process with its
// code. No destructor runs then, so finish itself writes out the streams,
// closes the run's files and removes the temporary one; DOS closes any other
// handle when the process ends. A fault of the runtime (memory ran out, or
// the C++ library met a use it refuses) ends the run the same way, through
// the handler that the run installs.

#include "driver/finish.h"
#include "driver/run.h"
#include "host/dos_services.h"
#include "result_code.h"
#include "runtime/fault.h"

namespace kelpie {
namespace {

// The run that a failure ends: set while its steps run.
Run* current_run = nullptr;

// Every cause ends the run as an I/O error, code 3, as memory that runs out
// does in the hosted builds.
void end_run_on_fault(rt::Fault) {
  fail(RC_IO);
}

}  // namespace

void fail(ResultCode code, std::string note) {
  Run* run = current_run;
  // A failure inside finish, or before the run began, ends the process at
  // once with its code.
  current_run = nullptr;
  int status = run != nullptr ? finish(*run, code, note) : code;
  host::dos::exit_process(status);
}

int run_to_finish(Run& run, RunSteps steps, int argc, char** argv) {
  current_run = &run;
  rt::fault_handler = end_run_on_fault;
  steps(run, argc, argv);
  current_run = nullptr;
  return finish(run, RC_OK);
}

}  // namespace kelpie
