// std::from_chars for float, which the C++ library builds into its shared
// part and the DOS build therefore makes itself: the general format, read
// by parse_float, exact in integer arithmetic.

#include <charconv>
#include <system_error>

#include "runtime/float_text.h"

namespace std {

from_chars_result from_chars(const char* first, const char* last, float& value,
                             chars_format) noexcept {
  kelpie::rt::ParsedFloat parsed = kelpie::rt::parse_float(first, last, &value);
  switch (parsed.status) {
    case kelpie::rt::ParsedFloat::OK:
      return {parsed.end, errc{}};
    case kelpie::rt::ParsedFloat::INVALID:
      return {parsed.end, errc::invalid_argument};
    case kelpie::rt::ParsedFloat::OUT_OF_RANGE:
      break;
  }
  return {parsed.end, errc::result_out_of_range};
}

}  // namespace std
