#include "driver/run.h"

#include <cstring>
#include <string>

#include "board/record_layout.h"
#include "board/user_index.h"
#include "board/user_record.h"
#include "driver/finish.h"
#include "fields/arithmetic.h"
#include "fields/command.h"
#include "fields/show.h"
#include "fields/value_text.h"
#include "host/paths.h"

namespace kelpie {

char Run::name_scan[NAME_SCAN_RECORDS * INDEX_RECORD_SIZE];

namespace {

// Opens the output named by the "/" or "." option at position 2, if there is
// one, and returns the index of the first command phrase.
int select_output(Run& run, const char* option) {
  if (option[0] == '/') {
    // The file is emptied only once it is known not to be one of the board's
    // files under another name: one typo must not destroy the board.
    host::FileInfo info;
    if (host::open_file(run.host, option + 1, host::OpenMode::CREATE,
                        &run.out_file) != host::Opened::OPENED ||
        !run.host.info(run.out_file.handle(), &info) ||
        run.board.is_board_file(info) ||
        (info.regular && !run.host.truncate(run.out_file.handle()))) {
      run.out_file.close();
      fail(RC_NO_FILES);
    }
  } else if (option[0] == '.') {
    if (host::create_temp_file(run.host, &run.out_file, &run.temp_name) !=
        host::Opened::OPENED)
      fail(RC_NO_FILES);
  } else {
    return 2;
  }
  run.redirected.emplace(run.host, run.out_file.handle());
  return 3;
}

// How long a change, or a show that the system keeps from reading, waits
// for a record that another program has locked: KELPIE_LOCK_WAIT seconds, 10
// when it is not set or not a decimal number.
int lock_wait_seconds(host::Host& host) {
  constexpr int DEFAULT_WAIT = 10, LONGEST_WAIT = 1000000;
  const char* text = host.env("KELPIE_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return DEFAULT_WAIT;
  long long seconds = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return DEFAULT_WAIT;
    if (seconds < LONGEST_WAIT) seconds = seconds * 10 + (*p - '0');
  }
  return seconds < LONGEST_WAIT ? static_cast<int>(seconds) : LONGEST_WAIT;
}

// An argument of the command line in the board's code page. One that holds
// a character the code page lacks fails its role with `lacking`: as a user
// name it matches no user, as a value text it refuses its command.
std::string board_text(host::Host& host, const char* argument,
                       ResultCode lacking) {
  std::string text;
  switch (host.to_board(argument, &text)) {
    case host::Encoded::AS_IS:
      return argument;
    case host::Encoded::CONVERTED:
      return text;
    case host::Encoded::LACKING:
      break;
  }
  fail(lacking);
}

// The text of a value line. A text field's bytes are in the board's code
// page: they are converted for the caller last, once value_text_of has made
// every other change to the text.
std::string shown_value(host::Host& host, FieldType type,
                        const FieldValue& value) {
  std::string text = value_text_of(type, value);
  if (type == FT_STRING) host.from_board(&text);
  return text;
}

// Runs the phrases argv[first] to argv[argc - 1] in order against the user.
// Each phrase is parsed when its turn comes, so the phrases before a failing
// one keep their effect. Every access reads or writes only the field's own
// bytes, and nothing is kept between commands.
void run_commands(Run& run, int argc, char** argv, int first,
                  std::int16_t user) {
  OutStream& out = run.out_stream();
  const host::File& data = run.board.data_file;
  bool locked = false;  // the user's record, from the first change on
  for (int i = first; i < argc; ++i) {
    Command command = parse_command(argv[i]);
    FieldType type = FIELD_TABLE[command.index].type;
    switch (command.op) {
      case OP_USER_NUMBER:
        out.write("0 " + std::to_string(user) + "\n");
        break;
      case OP_SHOW:
        out.write("0 " +
                  shown_value(run.host, type,
                              read_field(data, user, command.index,
                                         lock_wait_seconds(run.host))) +
                  "\n");
        break;
      case OP_SET:
      case OP_ADD:
      case OP_SUB: {
        if (++i >= argc) fail(RC_SYNTAX);  // the value argument is missing
        FieldValue operand = convert_value_text(
            type, board_text(run.host, argv[i], RC_SYNTAX).c_str());
        if (!locked) {
          lock_user_record(data, user, lock_wait_seconds(run.host));
          locked = true;
        }
        if (command.op == OP_SET) {
          write_field(data, user, command.index, value_to_set(type, operand));
        } else {
          FieldValue work = read_field(data, user, command.index,
                                       lock_wait_seconds(run.host));
          change_field(command.op, type, work, operand);
          write_field(data, user, command.index, work);
        }
        out.write("0 :User record field " + std::to_string(command.index + 1) +
                  " successfully updated!\n");
        break;
      }
    }
  }
}

void run_steps(Run& run, int argc, char** argv) {
  run.prog_name = argc > 0 ? argv[0] : "";
  if (argc < 3 || std::strcmp(argv[1], "-?") == 0) fail(RC_USAGE);
  if (!run.host.choose_code_page())
    run.err.write("KELPIE_CODEPAGE: unknown code page; using 437.\n");
  run.board = open_board_files(run.host);
  int first = select_output(run, argv[2]);
  std::string name = board_text(run.host, argv[1], RC_NO_USER);
  std::int16_t user =
      resolve_user(run.board.index_file, run.board.index_info.size,
                   name.c_str(), Run::name_scan, sizeof Run::name_scan);
  run.board.index_file.close();  // the lookup is its last use
  run_commands(run, argc, argv, first, user);
}

}  // namespace

int run_main(int argc, char** argv, host::Host& host) {
  Run run(host);
  return run_to_finish(run, run_steps, argc, argv);
}

}  // namespace kelpie
