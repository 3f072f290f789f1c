// vigprof: the profile core on the command line, for scripting. It follows the
// administrators' rules and lets nothing through that an administrator would refuse.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line/standard_options.h"
#include "tools/vigprof/output.h"
#include "tools/vigprof/typed_text.h"
#include "tools/vigprof/verbs.h"

namespace {

// One verb of the command line; run gets the arguments after the verb, and its result becomes the
// exit status.
struct Verb {
  const char* name;
  int (*run)(const Arguments&);
};

const Verb kVerbs[] = {
    {"records", RunRecords},
    {"show", RunShow},
    {"check", RunCheck},
    {"report", RunReport},
    {"write", RunWrite},
    {"seal", RunSeal},
    {"passwd", RunPasswd},
    {"challenge", RunChallenge},
};

const char kUsage[] =
    "usage: vigprof VERB [OPTIONS] ...\n"
    "       vigprof --help | --version\n"
    "\n"
    "  records [--json] FILE   the file's lines as the profile store holds them\n"
    "  show [--as guardw|guardd|admin] [--json] FILE...\n"
    "                          the kind, the twelve settings and the command as that\n"
    "                          administrator's profile dialog shows them\n"
    "  write --as guardw|guardd|admin [--master|--user] [--set KEY=1|0|unset]...\n"
    "        [--command TEXT] [--defaults] [--overwrite] [--dir DIR]\n"
    "        [--continue|--stop] FILE...\n"
    "                          opens each FILE as that administrator would, makes the\n"
    "                          changes as its profile dialog would, and saves it: password\n"
    "                          step (once for all), write and seal; exit 0 only when all\n"
    "                          are saved, else the status of the first that is not: 1, 3\n"
    "                          when another program saved it since it was read\n"
    "                          (--overwrite saves it all the same), 4 when another program\n"
    "                          kept saving it\n"
    "  check [-r] [--json] FILE|DIR...\n"
    "                          whether each file's stamp matches: FILE: valid, modified or\n"
    "                          error N; exit 0 all valid, 1 any modified, 2 any error; -r:\n"
    "                          every *.prf under each DIR, and a summary line\n"
    "  report [--dir DIR] [--json] [--modified] [--stale] DIR|FILE...\n"
    "                          each profile under DIR: kind, stamp, whether its password\n"
    "                          code is password.dat's (current or stale), size, time; and\n"
    "                          a summary; exit 0 all valid and current, 1 any modified or\n"
    "                          stale, 2 any error\n"
    "  seal [--dir DIR] [--continue|--stop] FILE...\n"
    "                          asks for the administrator's password once, then seals\n"
    "                          each FILE; exit 0 all sealed, else the first failure's\n"
    "  passwd [--dir DIR]      sets a new administrator password: old, new, new again\n"
    "  challenge [--dir DIR] [INPUT]\n"
    "                          the challenge password of INPUT (default: today's date),\n"
    "                          after the administrator's password\n"
    "\n"
    "Passwords are typed without echo, or read one per line from standard input when it\n"
    "is not a terminal. --dir names the directory of password.dat (default: the\n"
    "directory of vigprof). With several files each has its own line, FILE: first;\n"
    "--continue (the default) goes on after a file that fails, --stop tries no more.\n"
    "--json prints one JSON object a line (fields: man vigprof).\n"
    "\n"
    "Exit status: 0 on success; 1 when a password is refused or a save or seal fails;\n"
    "2 on a usage error or a file that cannot be read; write's 3 and 4 as above.\n";

}  // namespace

int UsageError(const std::string& message) {
  WriteLine(stderr, "vigprof: " + message + "\nTry 'vigprof --help'.");
  return kExitUsage;
}

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"vigprof", kUsage})) return *answered;
  if (argc < 2) return UsageError("no verb given");
  std::string verb = argv[1];
  if (verb == "-h" || verb == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  Arguments args(argv + 2, argv + argc);
  for (const Verb& v : kVerbs) {
    if (verb == v.name) {
      int status = v.run(args);
      return TypedTextWasRefused() ? kExitUsage : status;
    }
  }
  return UsageError("unknown verb '" + verb + "'");
}
