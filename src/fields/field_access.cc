/*
 * Splits a command code into its operation and field, then works directly on the open data file. A
 * show reads and prints, a set writes without reading, and the remaining codes read, change and
 * write back. Both writing paths end in write_field, which does its own seek.
 */
#include "fields/field_access.h"

#include <string>

#include "driver/finish.h"
#include "fields/arithmetic.h"
#include "fields/flags.h"
#include "fields/show.h"

namespace kelpie {

void apply_command(FieldContext& ctx, std::int16_t user, std::int16_t code,
                   const FieldValue& value) {
  // Code 121 is operation 1, a set, on index 21, which is field 22.
  int index = code % 100;
  std::size_t width = static_cast<std::size_t>(field_size[index]);
  std::int32_t pos = record_pos(user, index);
  host::Host& host = ctx.host;
  if (!host.seek(ctx.data_file, pos)) fail(RC_IO);

  if (code >= 100 && code < 200) {
    FieldValue stored = value;
    // The value arrives as a mask, but this field stores letters.
    if (index == FLAG_LETTERS_INDEX) {
      stored = FieldValue{};
      mask_to_letters(get_int32(value.bytes),
                      reinterpret_cast<char*>(stored.bytes));
    }
    write_field(ctx, user, code, stored);
    return;
  }

  FieldValue work;
  if (!host.flush(ctx.data_file) ||
      host.read(ctx.data_file, work.bytes, width) != width ||
      !host.seek(ctx.data_file, pos))
    fail(RC_IO);
  // A string fills its width without needing a terminator, so one is added just past it.
  if (field_type[index] == FT_STRING) work.bytes[width] = 0;

  if (code < 100) {
    show_field(index, work, ctx.out);
    return;
  }
  change_field(code, work, value);
  write_field(ctx, user, code, work);
}

void write_field(FieldContext& ctx, std::int16_t user, std::int16_t code,
                 const FieldValue& v) {
  int index = code % 100;
  std::size_t width = static_cast<std::size_t>(field_size[index]);
  std::int32_t pos = record_pos(user, index);
  host::Host& host = ctx.host;
  host::File& file = ctx.data_file;
  // The seek to the end makes the file's length known as its position: a two-byte field at 100 is
  // refused if the length is 101. The second seek returns to the field before the write.
  if (!host.seek(file, pos) || !host.seek_end(file) ||
      file.pos < pos + static_cast<std::int64_t>(width) ||
      !host.seek(file, pos) || host.write(file, v.bytes, width) != width ||
      !host.flush(file))
    fail(RC_IO);
  ctx.out.write("0 :User record field " + std::to_string(index + 1) +
                " successfully updated!\n");
}

}  // namespace kelpie
