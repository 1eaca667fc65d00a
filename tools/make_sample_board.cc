// Writes a sample board: SYSPATHS.CFG naming the data directory "DATA", and
// DATA/USERFILE.IDX and DATA/USERFILE.DAT for a few invented users, with
// plausible values in every field type and both flag fields.
//
//   make_sample_board DIR [USERS]
//
// With USERS above the six hand-made users, the rest are numbered users
// "Caller 7", "Caller 8" and so on, as many as asked (at most 32767).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_bytes.h"
#include "fields/flags.h"

namespace {

using namespace kelpie;
namespace board = kelpie::testing::board;

// The most users a board holds: user numbers are 16-bit.
constexpr int MOST_USERS = 32767;
// Fields 22 and 23 hold the flags, as letters and as a mask.
constexpr int FLAG_LETTERS_FIELD = 22;
constexpr int FLAG_MASK_FIELD = 23;

struct Person {
  const char* name;
  const char* city;
  const char* phone;
  const char* flags;
  float credit;
};

const Person PEOPLE[] = {
    {"Ada Quill", "Port Bramble, OR", "503-555-0142", "ABDZ", 12.5f},
    {"Basil Thorne", "Lowater, TX", "214-555-0178", "AC", 0.0f},
    {"Corin Vale", "Milbury, NH", "603-555-0111", "", 3.75f},
    {"Dora Pike", "Ashgrove, OH", "614-555-0190", "ABCDEFGH", 250.0f},
    {"Emmet Rusk", "Keelton, MN", "612-555-0133", "Q", -1.25f},
    {"Fern Oakes", "Stillwell, VA", "804-555-0107", "AZ", 1000.5f},
};
constexpr int PEOPLE_COUNT = sizeof PEOPLE / sizeof PEOPLE[0];

std::string make_record(int user) {
  std::string record(board::USER_RECORD, '\0');
  const Person* person = user <= PEOPLE_COUNT ? &PEOPLE[user - 1] : nullptr;
  std::string name = person ? person->name : "Caller " + std::to_string(user);
  for (int number = 1; number <= board::FIELD_COUNT; ++number) {
    std::string value;
    if (number == FLAG_LETTERS_FIELD) {
      char letters[FLAG_COUNT];
      mask_to_letters(letters_to_mask(person ? person->flags : "A"), letters);
      value.assign(letters, FLAG_COUNT);
    } else if (number == FLAG_MASK_FIELD) {
      value =
          testing::int32_bytes(letters_to_mask(person ? person->flags : "B"));
    } else {
      switch (board::field(number).kind) {
        case board::Kind::TEXT: {
          std::string text;
          if (number == 1)
            text = name;
          else if (number == 2)
            text = person ? "Secret" + std::to_string(user) : "";
          else if (number == 3)
            text = person ? person->city : "Nowhere, KS";
          else if (number == 6 || number == 7)
            text = person ? person->phone : "555-0100";
          else if (number == 8)
            text = "12-01-26";
          else if (number == 9)
            text = "19:45";
          else if (number == 11)
            text = "Sysop notes for " + name;
          else if (number == 60)
            text = "Y";
          else
            text = "F" + std::to_string(number);
          value = text;
          break;
        }
        case board::Kind::INT16:
          value = testing::int16_bytes((user * 7 + number) % 500);
          break;
        case board::Kind::INT32:
          value = testing::int32_bytes(user * 1000 + number);
          break;
        case board::Kind::FLOAT:
          value = testing::float_bytes(person ? person->credit *
                                                    (number == 15 ? 1 : 2)
                                              : static_cast<float>(user) / 4);
          break;
        case board::Kind::BYTE:
          value = std::string(1, static_cast<char>((user + number) % 40));
          break;
      }
    }
    board::set_field_bytes(record, 1, number, value);  // the record alone
  }
  return record;
}

// The user's index record: the name padded with blanks, as the board writes
// it, after an alias in the record's first bytes.
std::string make_index_record(int user) {
  std::string name = user <= PEOPLE_COUNT ? PEOPLE[user - 1].name
                                          : "Caller " + std::to_string(user);
  std::string record = board::index_bytes({name});
  std::string alias = "U" + std::to_string(user);
  record.replace(0, alias.size(), alias);
  return record;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_sample_board DIR [USERS]\n");
    return 2;
  }
  int users = argc == 3 ? std::atoi(argv[2]) : PEOPLE_COUNT;
  if (users < 1 || users > MOST_USERS) {
    std::fprintf(stderr, "make_sample_board: USERS must be 1 to %d\n",
                 MOST_USERS);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir / "DATA", error);

  std::string config = board::config_bytes("DATA");
  const std::string header = "OKAPI board paths";
  config.replace(0, header.size(), header);

  std::string index, data;
  for (int user = 1; user <= users; ++user) {
    index += make_index_record(user);
    data += make_record(user);
  }
  if (error || !write_file(dir / "SYSPATHS.CFG", config) ||
      !write_file(dir / "DATA" / "USERFILE.IDX", index) ||
      !write_file(dir / "DATA" / "USERFILE.DAT", data)) {
    std::fprintf(stderr, "make_sample_board: cannot write the board in %s\n",
                 argv[1]);
    return 1;
  }
  return 0;
}
