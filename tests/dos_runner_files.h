// Test support shared by the two DOS runners (dosbox_runner.cc and
// freedos_runner.cc): the host files they exchange with the DOS side, the
// upper-case names DOS gives them, and the letter that a request gives each
// standard stream, which RUNNER.COM and RUNONE.COM read alike.

#ifndef KELPIE_TESTS_DOS_RUNNER_FILES_H_
#define KELPIE_TESTS_DOS_RUNNER_FILES_H_

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "board_fixture.h"

namespace kelpie::testing::dos_runner {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A stream's letter in a request: a file of the DOS side (F), closed (C),
// or standard error on standard output's file (O).
inline char stream_letter(Stream how, bool is_err) {
  switch (how) {
    case Stream::PIPE:
      return 'F';
    case Stream::CLOSED:
      return 'C';
    case Stream::ON_OUT:
      if (is_err) return 'O';
      break;
    case Stream::FULL:
    case Stream::BROKEN:
    case Stream::APPEND:
    case Stream::READ_WRITE:
      break;
  }
  throw std::runtime_error(
      "DOS has no full or broken streams, nor streams that are board files: "
      "mark the test KELPIE_NOT_ON_DOS");
}

}  // namespace kelpie::testing::dos_runner

#endif  // KELPIE_TESTS_DOS_RUNNER_FILES_H_
