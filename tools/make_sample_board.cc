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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/record_layout.h"
#include "fields/flags.h"

namespace {

using namespace kelpie;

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

void put_text(unsigned char* record, int index, const std::string& text) {
  std::size_t width = static_cast<std::size_t>(FIELD_TABLE[index].size);
  std::memcpy(record + FIELD_TABLE[index].offset, text.data(),
              text.size() < width ? text.size() : width);
}

std::vector<unsigned char> make_record(int user) {
  std::vector<unsigned char> record(USER_RECORD_SIZE, 0);
  const Person* person = user <= PEOPLE_COUNT ? &PEOPLE[user - 1] : nullptr;
  std::string name = person ? person->name : "Caller " + std::to_string(user);
  for (int index = 0; index < FIELD_COUNT; ++index) {
    unsigned char* at = record.data() + FIELD_TABLE[index].offset;
    int number = index + 1;
    switch (FIELD_TABLE[index].type) {
      case FT_STRING: {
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
        put_text(record.data(), index, text);
        break;
      }
      case FT_INT16:
        put_int16(at, static_cast<std::int16_t>((user * 7 + number) % 500));
        break;
      case FT_INT32:
        put_int32(at, user * 1000 + number);
        break;
      case FT_FLAG_LETTERS: {
        char letters[FLAG_COUNT];
        mask_to_letters(letters_to_mask(person ? person->flags : "A"), letters);
        std::memcpy(at, letters, FLAG_COUNT);
        break;
      }
      case FT_FLAG_MASK:
        put_int32(at, letters_to_mask(person ? person->flags : "B"));
        break;
      case FT_FLOAT:
        put_float(at, person ? person->credit * (number == 15 ? 1 : 2)
                             : static_cast<float>(user) / 4);
        break;
      case FT_BYTE:
        at[0] = static_cast<unsigned char>((user + number) % 40);
        break;
    }
  }
  return record;
}

std::vector<unsigned char> make_index_record(int user) {
  std::vector<unsigned char> record(INDEX_RECORD_SIZE, 0);
  std::string name = user <= PEOPLE_COUNT ? PEOPLE[user - 1].name
                                          : "Caller " + std::to_string(user);
  std::string alias = "U" + std::to_string(user);
  std::memcpy(record.data(), alias.data(), alias.size());
  // Names are padded with blanks, as the board writes them.
  std::memset(record.data() + INDEX_NAME_OFFSET, ' ', INDEX_NAME_SIZE);
  std::memcpy(record.data() + INDEX_NAME_OFFSET, name.data(), name.size());
  return record;
}

bool write_file(const std::filesystem::path& path,
                const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_sample_board DIR [USERS]\n");
    return 2;
  }
  int users = argc == 3 ? std::atoi(argv[2]) : PEOPLE_COUNT;
  if (users < 1 || users > MAX_USERS) {
    std::fprintf(stderr, "make_sample_board: USERS must be 1 to %d\n",
                 MAX_USERS);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir / "DATA", error);

  std::vector<unsigned char> config(160, ' ');
  const char* header = "OKAPI board paths";
  std::memcpy(config.data(), header, std::strlen(header));
  std::memcpy(config.data() + CONFIG_DIR_OFFSET, "DATA", 4);

  std::vector<unsigned char> index, data;
  for (int user = 1; user <= users; ++user) {
    auto i = make_index_record(user);
    auto d = make_record(user);
    index.insert(index.end(), i.begin(), i.end());
    data.insert(data.end(), d.begin(), d.end());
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
