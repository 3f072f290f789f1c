// ADMIN, the OS/2 administrator, on the PATH as guard2, in a window of the desktop.
#include "admin/main_window.h"
#include "admin/resources.h"
#include "platform/command_line/standard_options.h"

namespace {

const char kUsage[] =
    "usage: guard2\n"
    "       guard2 --help | --version\n"
    "\n"
    "The Vigilor/2 administrator, in a window (it needs DISPLAY or WAYLAND_DISPLAY).\n"
    "It takes no other arguments. Exit status: 0 when ended, 1 without a display.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"guard2", kUsage})) return *answered;
  return pm::RunPmProgram(argc, argv, AdminResources(), AdminMain);
}
