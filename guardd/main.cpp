// GUARDD, the DOS administrator, in the terminal it is started from.
#include <clocale>

#include "guardd/guardd.h"
#include "platform/command_line/standard_options.h"

namespace {

const char kUsage[] =
    "usage: guardd [/? | debug]\n"
    "       guardd --help | --version\n"
    "\n"
    "The Vigilor DOS administrator, full-screen in this terminal (80 by 25 or more).\n"
    "  /?      show the help first\n"
    "  debug   write a trace of the main steps into trace.dat in the current directory\n"
    "F3 ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
  // The command line's own questions are answered before the screen is taken.
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"guardd", kUsage})) return *answered;
  // The environment's locale, taken once for the whole program before anything asks for
  // it: the names of the program directory and the terminal's characters then read the
  // locale's files that this loaded instead of loading them again.
  std::setlocale(LC_ALL, "");
  return guardd::Run(argc, argv);
}
