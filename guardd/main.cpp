// GUARDD, the DOS administrator, in the terminal it is started from.
#include <cstdio>
#include <cstring>

#include "build_settings.h"
#include "guardd/guardd.h"

namespace {

const char kUsage[] =
    "usage: guardd [/? | debug]\n"
    "\n"
    "The Vigilor DOS administrator, full-screen in this terminal (80 by 25 or more).\n"
    "  /?      show the help first\n"
    "  debug   write a trace of the main steps into trace.dat in the current directory\n"
    "F3 ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
  // The command line's own questions are answered before the screen is taken.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("guardd (Vigilor administration kit) %s\n", vigilor::build::kVersion);
    return 0;
  }
  return guardd::Run(argc, argv);
}
