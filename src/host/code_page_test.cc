#include "host/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kelpie::host {
namespace {

const CodePage& page(const char* number) {
  const CodePage* p = find_code_page(number);
  if (p == nullptr)
    throw std::runtime_error("no code page " + std::string(number));
  return *p;
}

const char* const BUILT_IN[] = {"437", "850", "852", "866"};

TEST(CodePage, BuiltInPagesByTheirNumbersOnly) {
  EXPECT_EQ(&default_code_page(), find_code_page("437"));
  for (const char* number : BUILT_IN)
    EXPECT_EQ(page(number).number, std::stoi(number));
  for (const char* other : {"", "1252", "0850", "850 ", "cp850", "8"})
    EXPECT_EQ(find_code_page(other), nullptr) << other;
  bool unknown = true;
  EXPECT_EQ(&chosen_code_page("866", &unknown), &page("866"));
  EXPECT_FALSE(unknown);
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(&chosen_code_page(unset, &unknown), &default_code_page());
    EXPECT_FALSE(unknown);
  }
  EXPECT_EQ(&chosen_code_page("1252", &unknown), &default_code_page());
  EXPECT_TRUE(unknown);
}

// The same tables as the C library's character maps, where they are
// installed (Debian's "locales" package): every one of the 128 bytes.
TEST(CodePage, TablesMatchTheCLibrarysCharacterMaps) {
  for (const char* number : BUILT_IN) {
    std::string file =
        "/usr/share/i18n/charmaps/IBM" + std::string(number) + ".gz";
    if (std::FILE* f = std::fopen(file.c_str(), "rb"))
      std::fclose(f);
    else
      GTEST_SKIP() << file << " is not installed";
    std::FILE* pipe = popen(("gzip -dc " + file).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    int seen = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      unsigned code = 0, byte = 0;
      if (std::sscanf(line, "<U%x> /x%x", &code, &byte) != 2 || byte < 0x80)
        continue;
      EXPECT_EQ(static_cast<unsigned>(page(number).high[byte - 0x80]), code)
          << "code page " << number << ", byte " << byte;
      ++seen;
    }
    pclose(pipe);
    EXPECT_EQ(seen, 128) << file;
  }
}

TEST(CodePage, KnownCharacters) {
  struct Case {
    const char* page;
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {"437", 0x81, "ü"}, {"437", 0x9E, "₧"}, {"437", 0xE1, "ß"},
      {"437", 0xC3, "├"}, {"437", 0xA4, "ñ"}, {"437", 0xFF, "\u00A0"},
      {"850", 0x9B, "ø"}, {"850", 0xD5, "ı"}, {"850", 0xF2, "‗"},
      {"852", 0x9D, "Ł"}, {"852", 0xA5, "ą"}, {"852", 0xF1, "˝"},
      {"866", 0x80, "А"}, {"866", 0xF0, "Ё"}, {"866", 0xFC, "№"},
  };
  for (const Case& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(code_page_to_utf8(page(c.page), byte), c.utf8) << c.utf8;
    std::string out;
    EXPECT_EQ(utf8_to_code_page(page(c.page), c.utf8, &out),
              FromUtf8::CONVERTED);
    EXPECT_EQ(out, byte) << c.utf8;
  }
}

// Every byte from 128 to 255 comes back as itself, between ASCII on both
// sides; the ASCII bytes are never touched.
TEST(CodePage, EveryHighByteRoundTrips) {
  std::string ascii;
  for (int b = 1; b < 128; ++b) ascii += static_cast<char>(b);
  for (const char* number : BUILT_IN) {
    const CodePage& p = page(number);
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string bytes = "a" + std::string(1, static_cast<char>(b)) + "z";
      std::string utf8 = code_page_to_utf8(p, bytes);
      EXPECT_GT(utf8.size(), bytes.size());
      std::string back;
      EXPECT_EQ(utf8_to_code_page(p, utf8, &back), FromUtf8::CONVERTED);
      EXPECT_EQ(back, bytes) << "code page " << number << ", byte " << b;
    }
    EXPECT_EQ(code_page_to_utf8(p, ascii), ascii);
    std::string out;
    EXPECT_EQ(utf8_to_code_page(p, ascii, &out), FromUtf8::CONVERTED);
    EXPECT_EQ(out, ascii);
  }
}

TEST(CodePage, TextThatIsNotUtf8IsLeftAlone) {
  const char* const cases[] = {
      "Z\x81rich",         // code page 437 bytes as they stand
      "\x80",              // a continuation byte alone
      "\xC3",              // a character cut short
      "ab\xE2\x82",        // the same, at the end
      "\xC0\xAF",          // an overlong "/"
      "\xC1\xBF",          // an overlong DEL
      "\xE0\x80\xAF",      // an overlong "/" in three bytes
      "\xF0\x80\x80\xAF",  // and in four
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xFF",
      "\xE2\x82\xAC\x81",  // "€" (which 437 lacks), then a lone byte
  };
  for (const char* text : cases) {
    std::string out = "kept";
    EXPECT_EQ(utf8_to_code_page(page("437"), text, &out), FromUtf8::NOT_UTF8)
        << text;
    EXPECT_EQ(out, "kept");
  }
}

TEST(CodePage, ACharacterThePageLacksIsReported) {
  struct Case {
    const char* page;
    const char* text;
  } cases[] = {
      {"437", "12€"},     // the euro sign is in none of these pages
      {"437", "Łukasz"},  // Ł is in 852 only
      {"850", "Łukasz"},  {"437", "１"},  // a fullwidth digit, never the digit
      {"437", "Ｌukasz"},  // a fullwidth letter, never the letter
      {"866", "Müller"},  {"437", "a\U0001F600"},  // beyond U+FFFF
  };
  for (const Case& c : cases) {
    std::string out = "kept";
    EXPECT_EQ(utf8_to_code_page(page(c.page), c.text, &out), FromUtf8::LACKING)
        << c.page << " " << c.text;
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  EXPECT_EQ(utf8_to_code_page(page("852"), "Łukasz", &out),
            FromUtf8::CONVERTED);
  EXPECT_EQ(out, "\x9Dukasz");
}

TEST(CodePage, LocalesThatNameUtf8) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "de_DE.Utf-8@euro", true},
      {nullptr, nullptr, "UTF-8", true},  // macOS's LC_CTYPE
      {nullptr, nullptr, "en_US.UTF-16", false},
      {nullptr, nullptr, "en_US.UTF-8x", false},
      {nullptr, nullptr, "", false},
      // LC_ALL, else LC_CTYPE, else LANG; an empty one counts as unset.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"C.UTF-8", "C", "C", true},
      {"", "C.UTF-8", "C", true},
      {nullptr, "C", "C.UTF-8", false},
      {"", "", "en_GB.utf8", true},
  };
  for (const Case& c : cases) {
    auto shown = [](const char* v) { return v ? v : "(unset)"; };
    EXPECT_EQ(utf8_locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << shown(c.lc_all) << " " << shown(c.lc_ctype) << " " << shown(c.lang);
  }
}

}  // namespace
}  // namespace kelpie::host
