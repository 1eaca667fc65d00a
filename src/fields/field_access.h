// Carrying out a command on the user's record: reading a field, showing it,
// changing it and writing it back. Every access goes to USERFILE.DAT with an
// explicit seek; only the field's own bytes are read and written, and
// nothing is kept between commands.

#ifndef KELPIE_FIELDS_FIELD_ACCESS_H_
#define KELPIE_FIELDS_FIELD_ACCESS_H_

#include <cstdint>

#include "board/record_layout.h"
#include "driver/out_stream.h"
#include "host/host.h"

namespace kelpie {

// What the field commands work on: the open USERFILE.DAT and the stream for
// result lines.
struct FieldContext {
  host::Host& host;
  host::File& data_file;
  OutStream& out;
};

// Carries out command code 0 to 365 (operation * 100 + field index) for the
// user: shows the field, or sets it to `value`, or adds or subtracts `value`.
// Fails with RC_IO when the field cannot be read or written.
void apply_command(FieldContext& ctx, std::int16_t user, std::int16_t code,
                   const FieldValue& value);

// Writes the field's width of `v` and confirms it. The bytes are handed to
// the operating system before the confirmation line; a field that does not
// lie wholly inside USERFILE.DAT is refused, so the file keeps its length.
void write_field(FieldContext& ctx, std::int16_t user, std::int16_t code,
                 const FieldValue& v);

}  // namespace kelpie

#endif  // KELPIE_FIELDS_FIELD_ACCESS_H_
