#include "driver/run.h"

#include <cstring>

#include "board/user_index.h"
#include "driver/finish.h"
#include "fields/command.h"

namespace kelpie {
namespace {

// Opens the output named by the "/" or "." option at position 2, if there is
// one, and returns the index of the first command phrase.
int select_output(Run& run, const char* option) {
  host::File file;
  if (option[0] == '/') {
    if (!run.host.open(option + 1, host::OpenMode::kCreate, &file))
      fail(RC_NO_FILES);
  } else if (option[0] == '.') {
    if (!host::create_temp_file(run.host, &file, &run.temp_name))
      fail(RC_NO_FILES);
  } else {
    return 2;
  }
  run.redirected.emplace(run.host, file);
  return 3;
}

void run_steps(Run& run, int argc, char** argv) {
  run.prog_name = argc > 0 ? argv[0] : "";
  if (argc < 3 || std::strcmp(argv[1], "-?") == 0) fail(RC_USAGE);
  run.board = open_board_files(run.host);
  int first = select_output(run, argv[2]);
  std::int16_t user = resolve_user(run.host, run.board.index_file, argv[1]);
  FieldContext ctx{run.host, run.board.data_file, run.out_stream()};
  run_commands(ctx, argc, argv, first, user);
}

}  // namespace

int run_main(int argc, char** argv, host::Host& host) {
  Run run(host);
  try {
    run_steps(run, argc, argv);
  } catch (const Failure& failure) {
    return finish(run, failure.code, failure.note);
  }
  return finish(run, RC_OK);
}

}  // namespace kelpie
