// How a failure reaches finish in the hosted builds (POSIX and Windows): as
// a Failure thrown to run_main, which catches it once. So the unit tests can
// catch a failure too.

#include <utility>

#include "result_code.h"

namespace kelpie {

void fail(ResultCode code, std::string note) {
  throw Failure{code, std::move(note)};
}

}  // namespace kelpie
