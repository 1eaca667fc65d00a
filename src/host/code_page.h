// The board's DOS code pages, and its texts in UTF-8: a POSIX host whose
// locale is UTF-8 meets the board's names and texts through these. Bytes
// below 128 are ASCII in every code page and pass as they are; only bytes
// 128 to 255 are converted. The tables are the IBM code pages as Unicode
// maps them.

#ifndef KELPIE_HOST_CODE_PAGE_H_
#define KELPIE_HOST_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace kelpie::host {

struct CodePage {
  int number;          // 437, 850, ...
  char16_t high[128];  // the characters of bytes 128 to 255, in order
};

// The built-in code page of that number ("437", "850", "852", "866"), or
// nullptr when there is none.
const CodePage* find_code_page(std::string_view number);
// The code page of a board that names none: 437.
const CodePage& default_code_page();
// The code page that a setting (KELPIE_CODEPAGE) names: the default when it
// is unset (nullptr) or empty, and when it names none built in, which sets
// *unknown.
const CodePage& chosen_code_page(const char* setting, bool* unknown);

enum class FromUtf8 {
  CONVERTED,  // *out holds the text in the code page
  NOT_UTF8,   // the text is not valid UTF-8: *out is left as it was
  LACKING,    // valid UTF-8 holding a character the code page lacks
};
// A UTF-8 text in the code page. Valid UTF-8 is as RFC 3629 defines it: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
FromUtf8 utf8_to_code_page(const CodePage& page, std::string_view text,
                           std::string* out);
// The code page's bytes as UTF-8.
std::string code_page_to_utf8(const CodePage& page, std::string_view bytes);

// Whether the locale that sets the character set names UTF-8: LC_ALL, else
// LC_CTYPE, else LANG, an empty value counting as unset (nullptr is unset).
// The character set is the part of the name after its "." (up to an "@"),
// or the whole name when it has no ".": "UTF-8" or "utf8", in any case.
bool utf8_locale(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace kelpie::host

#endif  // KELPIE_HOST_CODE_PAGE_H_
