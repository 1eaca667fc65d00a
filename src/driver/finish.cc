#include "driver/finish.h"

#include <cstring>
#include <string>

#include "driver/run.h"

namespace kelpie {
namespace {

// The program's name as the usage screen shows it: what follows the last
// "/" or "\" of the invocation path.
std::string base_name(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

std::string usage_screen(const char* prog_name) {
  std::string name = base_name(prog_name);
  // The backspaces hide a four-character extension such as ".EXE", which
  // the following text then overwrites on a console.
  bool extension = name.size() >= 4 && name[name.size() - 4] == '.';
  std::string usage = std::string("KELPIE version ") + VERSION_TEXT + "\n";
  usage += "\n";
  usage += "USAGE:  " + name + (extension ? "\b\b\b\b" : "") +
           " [UID] {/<filename>} [command1] {command2 command 3 ...}\n";
  usage +=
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
      "\n";
  return usage;
}

}  // namespace

int finish(Run& run, ResultCode code, const std::string& note) {
  // Each code's line for the output stream and its text for standard error.
  struct Messages {
    const char* line;
    const char* error;
  };
  static constexpr Messages kMessages[] = {
      {"", ""},
      {"1: Syntax error (Probably can't parse command line call).\n", ""},
      {"2: User not found.\n", ""},
      {"3: error reading or writing OKAPI data file\n",
       "\nI/O error with OKAPI data files!\n"},
      {"4: Can't find the necessary OKAPI files!\n",
       "\nCan't find files; check system PATH.\n"},
      {"", ""},
  };
  OutStream& out = run.out_stream();
  out.write(kMessages[code].line);
  out.flush();  // the line comes before the text on standard error
  if (code == RC_OK)
    run.err.write(std::string("\nKELPIE version ") + VERSION_TEXT + "\n");
  else if (code == RC_USAGE)
    run.err.write(usage_screen(run.prog_name));
  else
    run.err.write(kMessages[code].error);
  run.err.write(note);
  run.err.flush();

  run.board.index_file.close();
  run.board.data_file.close();
  run.out_file.close();
  if (!run.temp_name.empty()) run.host.remove(run.temp_name);
  return code;
}

}  // namespace kelpie
