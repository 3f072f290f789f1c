// VIGNETCW, the Windows alert client, an iconic window of the desktop it is started on.
#include "alert/win/resources.h"
#include "alert/win/vignetcw.h"
#include "platform/command_line/standard_options.h"
#include "platform/win/instance.h"

namespace {

const char kUsage[] =
    "usage: vignetcw\n"
    "       vignetcw --help | --version\n"
    "\n"
    "The Vigilor Windows alert client: an iconic window that shows the alerts it receives\n"
    "over the IPX tunnel (IPX_SERVER). It needs DISPLAY or WAYLAND_DISPLAY and takes no\n"
    "other arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"vignetcw", kUsage})) return *answered;
  return win::RunWindowsProgram(argc, argv, VignetCwResources(), vignetcw::WINMAIN);
}
