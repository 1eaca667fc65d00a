#include "driver/finish.h"

#include <string>
#include <string_view>

#include "driver/journal_run.h"
#include "driver/result_lines.h"
#include "driver/run.h"
#include "run_notes.h"

namespace kelpie {
namespace {

// The program's name as the usage screen shows it: what follows the last
// "/" or "\" of the invocation path.
std::string_view base_name(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The usage screen, written in pieces: finish allocates nothing, so that it
// can end a run that ran out of memory.
void write_usage(OutStream& err, const char* prog_name) {
  std::string_view name = base_name(prog_name);
  // The backspaces hide a four-character extension such as ".EXE", which
  // the following text then overwrites on a console.
  bool extension = name.size() >= 4 && name[name.size() - 4] == '.';
  err.write("KELPIE version ");
  err.write(VERSION_TEXT);
  err.write("\n\nUSAGE:  ");
  err.write(name);
  if (extension) err.write("\b\b\b\b");
  err.write(
      " [UID] {/<filename>} [command1] {command2 command 3 ...}\n"
      "\n"
      "  UID       represents a user identifier (see documentation for valid "
      "UIDs)\n"
      "  filename  represents the output file (optional: default is the "
      "console)\n"
      "  command#  represents a command phrase, which breaks down as one of:\n"
      "\n"
      "        :<field>          to display the field to the output device\n"
      "        =<field> <value>  to set field <field> to the value <value>\n"
      "        +<field> <value>  to add <value> to <field> (see "
      "documentation)\n"
      "        -<field> <value>  to subtract <value> from <field> (see "
      "documentation)\n"
      "\n"
      "WARNING: this utility is quite powerful and very dangerous if used "
      "improperly.\n"
      "To safeguard your system from possible damage, READ THE DOCS BEFORE "
      "USING!!\n"
      "\n");
}

// Closes the output of the "/" or "." option, if there is one, and tells
// whether result lines meant for the caller were lost: a write to standard
// output or to the "/" file failed, or the "/" file's close did. The "."
// option's lines are thrown away anyway, and a standard output that was
// closed at the start, or shut because it is a board file, was never a
// place for them.
bool close_output(Run& run) {
  if (!run.option_out) return run.std_out_open_at_start && run.std_out.lost();
  bool closed = run.option_file.close();
  return !run.discarding && (run.option_out->lost() || !closed);
}

// KELPIE_QUIET is set and not empty: a run that succeeds writes no banner.
bool quiet(host::Host& host) {
  const char* value = host.env("KELPIE_QUIET");
  return value != nullptr && *value != '\0';
}

}  // namespace

int finish(Run& run, ResultCode code, const std::string& note) {
  // A changing set run that fails is undone before it says so.
  settle_journal(run, code);
  // A progress line goes at the end, whether text follows it or not.
  run.std_err.erase_line();
  // A standard stream that is one of the board's files, or is named like
  // one, gets no byte; the line then goes to the other one, if that one is
  // free.
  bool out_free =
      !run.streams.out_named && !run.board.is_board_file(run.streams.out);
  bool err_free =
      !run.streams.err_named && !run.board.is_board_file(run.streams.err);
  if (!out_free) run.std_out.shut();
  if (!err_free) run.std_err.shut();
  OutStream& out = out_free ? run.result_out() : run.std_err;
  // A run stopped by a break says nothing of its own: the caller asked.
  const bool stopped = run.breaks.stopped;
  if (!stopped) write_failure_line(out, code);
  out.flush();  // the line comes before the text on standard error
  // A run whose lines did not arrive must not say that all went well: its
  // changes stay made, and it ends with 3 unless it fails already.
  const bool lost = close_output(run);
  const int status = lost && code == RC_OK ? RC_IO : code;
  if (code == RC_OK) {
    // The banner of a run that did all it was asked, its lines lost or not.
    // A caller that runs the program many times (a DOS event, a door, whose
    // standard error COMMAND.COM cannot redirect) may leave it out.
    if (!quiet(run.host)) {
      run.std_err.write("\nKELPIE version ");
      run.std_err.write(VERSION_TEXT);
      run.std_err.write("\n");
    }
  } else if (code == RC_USAGE) {
    // A refusal of its own says why in its note, and shows no usage.
    if (note.empty()) write_usage(run.std_err, run.prog_name);
  } else if (!stopped) {
    write_failure_message(run.std_err, code);
  }
  run.std_err.write(note);
  run.std_err.write(run.change_note);
  run.std_err.write(run.undo_note);
  if (lost) run.std_err.write(notes::LINES_LOST);
  if (run.lock_wait_unreadable) run.std_err.write(notes::LOCK_WAIT_UNREADABLE);
  run.std_err.flush();

  run.board.index_file.close();
  run.board.data_file.close();
  return status;
}

}  // namespace kelpie
