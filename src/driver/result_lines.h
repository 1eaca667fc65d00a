// Every line that a run writes for its caller to read: the value line of a
// show, the confirmation of a change, and each result code's failure line
// with the message that goes with it on standard error. A new output form
// is a change to this file and result_lines.cc alone; the single runs and
// the runs over a set of users both write through it.
//
// The notes that a run adds on standard error (why a board file or a
// record could not be reached, a setting that could not be read, lines
// that were lost) live in the leaf run_notes.h instead: some are met in
// board/, which cannot reach up into the driver.

#ifndef KELPIE_DRIVER_RESULT_LINES_H_
#define KELPIE_DRIVER_RESULT_LINES_H_

#include <cstdint>
#include <string>

#include "driver/out_stream.h"
#include "result_code.h"

namespace kelpie {

// "0 <value>": a shown field's text, or the user's number.
void write_value_line(OutStream& out, std::string value);
void write_value_line(OutStream& out, std::int16_t number);

// The line of a change to the field numbered `field_number` (from 1).
void write_confirmation(OutStream& out, int field_number);

// The failure line of `code` on the output stream ("" for RC_OK and
// RC_USAGE, which write none).
void write_failure_line(OutStream& out, ResultCode code);

// The message of `code` on standard error, after its failure line ("" for
// the codes without one; RC_OK's banner and RC_USAGE's screen are
// finish's).
void write_failure_message(OutStream& err, ResultCode code);

}  // namespace kelpie

#endif  // KELPIE_DRIVER_RESULT_LINES_H_
