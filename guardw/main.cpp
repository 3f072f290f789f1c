// GUARDW, the Windows administrator, in a window of the desktop it is started on.
#include "guardw/admin_app.h"
#include "guardw/resources.h"
#include "platform/command_line/standard_options.h"

namespace {

const char kUsage[] =
    "usage: guardw\n"
    "       guardw --help | --version\n"
    "\n"
    "The Vigilor Windows administrator, in a window (it needs DISPLAY or WAYLAND_DISPLAY).\n"
    "It takes no other arguments. Exit status: 0 when ended, 1 without a display.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"guardw", kUsage})) return *answered;
  return win::RunWindowsProgram(argc, argv, GuardWResources(), GuardWMain);
}
