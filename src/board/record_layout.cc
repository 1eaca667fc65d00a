/*
 * Moves one field's stored bytes between USERFILE.DAT and a FieldValue; both directions take the
 * place from record_pos and the width from FIELD_TABLE, so bytes beyond that width stay untouched.
 */
#include "board/record_layout.h"

#include "result_code.h"

namespace kelpie {

FieldValue read_field(const host::File& data_file, std::int16_t user,
                      int index) {
  FieldValue value;  // zero-filled: a text ends at its width at the latest
  auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  if (!data_file.read_exactly(record_pos(user, index), value.bytes, width))
    fail(RC_IO);
  return value;
}

void write_field(const host::File& data_file, std::int16_t user, int index,
                 const FieldValue& value) {
  auto width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  std::int64_t pos = record_pos(user, index);
  host::Host& host = data_file.host();
  std::int64_t size = 0;
  // The file must already hold the whole field, so no write starts past its end or lengthens it:
  // user 2, field 1 needs 1048 + 40 = 1088 bytes.
  if (pos < 0 || host.size(data_file.handle(), &size) != 0 ||
      size < pos + static_cast<std::int64_t>(width) ||
      host.write_at(data_file.handle(), pos, value.bytes, width) != 0)
    fail(RC_IO);
}

}  // namespace kelpie
