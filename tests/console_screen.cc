#include "console_screen.h"

#include <cstddef>

namespace kelpie::testing {

namespace {

class Screen {
 public:
  void put(char c) {
    std::string& line = at_row();
    if (line.size() <= col_) line.resize(col_ + 1, ' ');
    line[col_++] = c;
  }
  void carriage_return() { col_ = 0; }
  void line_feed() { ++row_; }
  void backspace() {
    if (col_ > 0) --col_;
  }
  // Cursor position, 1-based as the sequence gives it.
  void move_to(int row, int col) {
    row_ = row > 1 ? static_cast<std::size_t>(row - 1) : 0;
    col_ = col > 1 ? static_cast<std::size_t>(col - 1) : 0;
  }
  void move_by(int rows, int cols) {
    row_ = shifted(row_, rows);
    col_ = shifted(col_, cols);
  }
  // ESC [ K: 0 from the cursor to the line's end, 1 from its start to the
  // cursor, 2 the whole line.
  void erase_in_line(int how) {
    std::string& line = at_row();
    if (how == 0) {
      if (line.size() > col_) line.resize(col_);
    } else {
      for (std::size_t i = 0; i < line.size() && (how == 2 || i <= col_); ++i)
        line[i] = ' ';
    }
  }
  // ESC [ J: 0 from the cursor to the screen's end, 1 from its start to the
  // cursor, 2 and 3 the whole screen.
  void erase_in_display(int how) {
    if (how >= 2) {
      lines_.clear();
      return;
    }
    erase_in_line(how);
    if (how == 0) {
      if (lines_.size() > row_ + 1) lines_.resize(row_ + 1);
    } else {
      for (std::size_t r = 0; r < row_ && r < lines_.size(); ++r)
        lines_[r].clear();
    }
  }
  // ESC [ n X: n blanks from the cursor on, which stays.
  void erase_chars(int n) {
    std::string& line = at_row();
    for (std::size_t i = col_;
         i < col_ + static_cast<std::size_t>(n) && i < line.size(); ++i)
      line[i] = ' ';
  }

  std::string text() const {
    std::string all;
    std::size_t kept = 0;  // the length of `all` up to its last text
    for (std::size_t r = 0; r < lines_.size(); ++r) {
      if (r > 0) all += '\n';
      const std::string& line = lines_[r];
      std::size_t end = line.find_last_not_of(' ');
      if (end != std::string::npos) {
        all.append(line, 0, end + 1);
        kept = all.size();
      }
    }
    all.resize(kept);
    return all;
  }

 private:
  std::string& at_row() {
    if (lines_.size() <= row_) lines_.resize(row_ + 1);
    return lines_[row_];
  }
  static std::size_t shifted(std::size_t at, int by) {
    if (by < 0 && static_cast<std::size_t>(-by) > at) return 0;
    return static_cast<std::size_t>(static_cast<long long>(at) + by);
  }

  std::vector<std::string> lines_;
  std::size_t row_ = 0, col_ = 0;
};

// A control sequence's numbers ("1;5"), each -1 where it is left out.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> got{-1};
  for (char c : params) {
    if (c == ';') {
      got.push_back(-1);
    } else {
      int& n = got.back();
      n = (n < 0 ? 0 : n * 10) + (c - '0');
    }
  }
  return got;
}

int number(const std::vector<int>& all, std::size_t i, int missing) {
  return i < all.size() && all[i] >= 0 ? all[i] : missing;
}

}  // namespace

Screens read_screens(const std::string& bytes) {
  Screens screens;
  Screen screen;
  auto unknown = [&](std::size_t at, std::size_t end) {
    screens.unknown = "at byte " + std::to_string(at) + ": \"" +
                      bytes.substr(at, end - at) + "\"";
  };
  for (std::size_t at = 0; at < bytes.size() && screens.unknown.empty();) {
    const char c = bytes[at];
    if (c == '\r') {
      screen.carriage_return();
    } else if (c == '\n') {
      screen.line_feed();
    } else if (c == '\b') {
      screen.backspace();
    } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == ']') {
      // An operating system command (the title), to BEL or ESC \.
      std::size_t end = bytes.find_first_of("\a\x1b", at + 2);
      if (end == std::string::npos) {
        unknown(at, bytes.size());
        break;
      }
      at = end + (bytes[end] == '\a' ? 1 : 2);
      continue;
    } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      std::size_t end = at + 2;
      const bool private_mode = end < bytes.size() && bytes[end] == '?';
      if (private_mode) ++end;
      std::size_t params_at = end;
      while (end < bytes.size() &&
             ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
        ++end;
      if (end >= bytes.size()) {
        unknown(at, bytes.size());
        break;
      }
      const std::string params = bytes.substr(params_at, end - params_at);
      const std::vector<int> n = numbers(params);
      const char final = bytes[end];
      if (private_mode) {
        if (params != "25" || (final != 'h' && final != 'l')) {
          unknown(at, end + 1);
          break;
        }
        if (final == 'h') screens.drawn.push_back(screen.text());
      } else if (final == 'H' || final == 'f') {
        screen.move_to(number(n, 0, 1), number(n, 1, 1));
      } else if (final == 'A') {
        screen.move_by(-number(n, 0, 1), 0);
      } else if (final == 'B') {
        screen.move_by(number(n, 0, 1), 0);
      } else if (final == 'C') {
        screen.move_by(0, number(n, 0, 1));
      } else if (final == 'D') {
        screen.move_by(0, -number(n, 0, 1));
      } else if (final == 'K') {
        screen.erase_in_line(number(n, 0, 0));
      } else if (final == 'J') {
        screen.erase_in_display(number(n, 0, 0));
      } else if (final == 'X') {
        screen.erase_chars(number(n, 0, 1));
      } else if (final != 'm') {  // attributes change no text
        unknown(at, end + 1);
        break;
      }
      at = end + 1;
      continue;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') {
      screen.put(c);
    } else {
      unknown(at, at + 1);
      break;
    }
    ++at;
  }
  screens.last = screen.text();
  return screens;
}

}  // namespace kelpie::testing
