// Splitting the DOS command line into the program's arguments.

#include "runtime/command_line.h"

#include <cstring>

namespace kelpie::rt {
namespace {

constexpr std::size_t TAIL_TEXT_MAX = 127;  // the 128 bytes less the length
constexpr std::size_t TAIL_FULL = 126;      // all DOS passes in the tail

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

struct Split {
  int count = 0;
  std::size_t bytes = 0;  // of the arguments, each with its ending zero
};

// Splits text[0, n) into arguments. Blanks and tabs separate them; a double
// quote starts or ends a quoted part, in which blanks are kept, and inside
// one two double quotes give one literal quote. 2n backslashes before a
// double quote give n backslashes and the quote acts; 2n+1 give n and a
// literal quote; any other backslash is literal. With `out` and `argv` null
// it only counts; else each argument goes to out, zero-ended, and its start
// to argv. `out` may be `text` itself: no byte is written before it is
// read, each argument's zero taking the place of the blank after it.
Split split(const char* text, std::size_t n, char* out, char** argv) {
  Split made;
  auto put = [&](char c) {
    if (out != nullptr) out[made.bytes] = c;
    ++made.bytes;
  };
  std::size_t i = 0;
  for (;;) {
    while (i < n && is_blank(text[i])) ++i;
    if (i >= n) break;
    if (argv != nullptr) argv[made.count] = out + made.bytes;
    ++made.count;
    bool quoted = false;
    while (i < n && (quoted || !is_blank(text[i]))) {
      char c = text[i];
      if (c == '\\') {
        std::size_t run = 0;
        for (; i < n && text[i] == '\\'; ++i) ++run;
        bool before_quote = i < n && text[i] == '"';
        for (std::size_t k = before_quote ? run / 2 : run; k > 0; --k)
          put('\\');
        if (before_quote && run % 2 == 1) {
          put('"');
          ++i;
        }
        // after an even run the quote is taken at the next turn
      } else if (c == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          put('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        put(c);
        ++i;
      }
    }
    if (i < n) ++i;  // the blank that ends it
    put('\0');
  }
  return made;
}

// Whether the first argument of text[0, n) holds a double quote: up to the
// first quote, a blank or a tab ends an argument.
bool first_quoted(const char* text, std::size_t n) {
  std::size_t i = 0;
  while (i < n && is_blank(text[i])) ++i;
  for (; i < n && !is_blank(text[i]); ++i)
    if (text[i] == '"') return true;
  return false;
}

// What of CMDLINE follows the program's name as it was typed: the name runs
// to the first blank or tab outside double quotes.
const char* after_program_name(const char* line) {
  while (is_blank(*line)) ++line;
  bool quoted = false;
  for (; *line != '\0' && (quoted || !is_blank(*line)); ++line)
    if (*line == '"') quoted = !quoted;
  return line;
}

}  // namespace

const char* env_value(const char* env, std::size_t env_size, const char* name) {
  std::size_t name_size = strnlen(name, env_size);
  for (std::size_t at = 0; at < env_size && env[at] != '\0';) {
    std::size_t size = strnlen(env + at, env_size - at);
    if (size > name_size && env[at + name_size] == '=' &&
        std::memcmp(env + at, name, name_size) == 0) {
      // A string cut short by the block's end has no value to hand out.
      return at + size < env_size ? env + at + name_size + 1 : nullptr;
    }
    at += size + 1;
  }
  return nullptr;
}

namespace {

void reverse(char* from, char* to) {
  while (from < to) {
    char c = *from;
    *from++ = *--to;
    *to = c;
  }
}

// Moves the first CMDLINE string of the block, where there is one, behind
// its other strings, so that arguments split in its bytes can leave the
// block. A block that does not end in its empty string stays as it is.
void put_cmdline_last(char* block, std::size_t size) {
  std::size_t end = 0, cmdline = size, after = size;
  while (end < size && block[end] != 0) {
    std::size_t next = end + strnlen(block + end, size - end) + 1;
    if (next - end > 8 && std::memcmp(block + end, "CMDLINE=", 8) == 0 &&
        cmdline == size) {
      cmdline = end;
      after = next;
    }
    end = next;
  }
  if (cmdline == size || end > size) return;
  // Three reversals turn [CMDLINE][the rest] into [the rest][CMDLINE], in
  // fewer bytes of code than std::rotate.
  reverse(block + cmdline, block + after);
  reverse(block + after, block + end);
  reverse(block + cmdline, block + end);
}

// dos_arguments, and with `in_place` dos_arguments_in_place: a line from
// CMDLINE is then split in its own bytes, which leave the block.
Arguments arguments(const char* psp_tail, Environment* env, bool in_place) {
  std::size_t tail_size = static_cast<unsigned char>(psp_tail[0]);
  if (tail_size > TAIL_TEXT_MAX) tail_size = TAIL_TEXT_MAX;
  const char* line = psp_tail + 1;
  const void* cr = std::memchr(line, '\r', tail_size);
  if (cr != nullptr)
    tail_size = static_cast<std::size_t>(static_cast<const char*>(cr) - line);
  std::size_t line_size = tail_size;
  const char* whole = nullptr;
  if (tail_size >= TAIL_FULL) {
    // Only here may the line come from CMDLINE: the block is the start-up
    // code's own copy.
    if (in_place) put_cmdline_last(const_cast<char*>(env->block), env->size);
    whole = env_value(env->block, env->size, "CMDLINE");
    if (whole != nullptr) {
      const char* rest = after_program_name(whole);
      std::size_t rest_size = strnlen(rest, env->size);
      if (rest_size >= tail_size && std::memcmp(rest, line, tail_size) == 0) {
        line = rest;
        line_size = rest_size;
      }
    }
    if (line == psp_tail + 1) return Arguments{0, nullptr, false, true};
  }

  const bool quoted = first_quoted(line, line_size);
  Split need = split(line, line_size, nullptr, nullptr);
  char** argv = new char*[static_cast<std::size_t>(need.count) + 2];
  char* text;
  // Only the last string may leave the block (CMDLINE stays where it was
  // in a block cut short).
  if (in_place && line != psp_tail + 1 &&
      whole[strnlen(whole, env->size) + 1] == '\0') {
    // Each argument's text is no longer than the bytes it came from, with
    // its zero where a blank or the line's own zero stood.
    text = const_cast<char*>(line);
    env->size = static_cast<std::size_t>(whole - env->block) - sizeof "CMDLINE";
  } else {
    text = need.bytes != 0 ? new char[need.bytes] : nullptr;
  }
  argv[0] = const_cast<char*>(env->program != nullptr ? env->program : "");
  split(line, line_size, text, argv + 1);
  argv[need.count + 1] = nullptr;
  return Arguments{need.count + 1, argv, quoted};
}

}  // namespace

Arguments dos_arguments(const char* psp_tail, const Environment& env) {
  Environment copy = env;
  return arguments(psp_tail, &copy, false);
}

Arguments dos_arguments_in_place(const char* psp_tail, Environment* env) {
  return arguments(psp_tail, env, true);
}

}  // namespace kelpie::rt
