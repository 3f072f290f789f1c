// vignetcd: the resident DOS alert client, resident over the session of the terminal it
// is started in.
#include "alert/dos/vignetcd.h"
#include "platform/bios/bios.h"
#include "platform/bios/terminal_host.h"
#include "platform/command_line/standard_options.h"
#include "platform/ipx/dos_driver.h"

namespace {

const char kUsage[] =
    "usage: vignetcd\n"
    "       vignetcd --help | --version\n"
    "\n"
    "The Vigilor resident DOS alert client. Started in a terminal, it stays resident over\n"
    "it: it runs the user's shell (SHELL) in a terminal of its own and pops each alert it\n"
    "receives over the IPX tunnel (IPX_SERVER) over the screen until ESC is pressed. It\n"
    "ends with the shell, with the shell's exit status; without a reachable tunnel server,\n"
    "or with a resident copy already there, it ends at once with status 0.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"vignetcd", kUsage})) return *answered;
  if (!vignetcd::StartUp()) return 0;
  bios::TerminalHost host;
  bios::SetDisplay(&host);
  host.Watch(ipxdos::EventDescriptor(), [] { ipxdos::ServiceEvents(0); });
  ipxdos::SetReporter([&host](const std::string& line) { host.Say("vignetcd: " + line); });
  return host.Run(vignetcd::ResidentSession());
}
