#include "board/text.h"

#include <cstring>

namespace kelpie {

void to_lower_ascii(char* text) {
  for (; *text != '\0'; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 32);
}

void trim_right(char* text) {
  for (char* p = text + std::strlen(text); p > text;) {
    --p;
    if (static_cast<signed char>(*p) >= 33) return;
    *p = '\0';
  }
}

}  // namespace kelpie
