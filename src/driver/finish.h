// The end of every run, and the program's version.

#ifndef KELPIE_DRIVER_FINISH_H_
#define KELPIE_DRIVER_FINISH_H_

#include <string>

#include "result_code.h"

namespace kelpie {

// The version shown in the banner and the usage screen, from the build.
inline constexpr const char* VERSION_TEXT = KELPIE_VERSION;

struct Run;

// Writes the messages of the code, closes the run's files, and returns the
// exit status: the code itself, or RC_IO for a run that succeeded but whose
// result lines could not all be written.
int finish(Run& run, ResultCode code, const std::string& note = "");

}  // namespace kelpie

#endif  // KELPIE_DRIVER_FINISH_H_
