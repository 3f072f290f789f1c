// vignetcd: the resident DOS alert client, resident over the session of the terminal it
// is started in.
#include "alert/dos/vignetcd.h"
#include "platform/bios/bios.h"
#include "platform/bios/terminal_host.h"
#include "platform/ipx/dos_driver.h"

int main() {
  if (!vignetcd::StartUp()) return 0;
  bios::TerminalHost host;
  bios::SetDisplay(&host);
  host.Watch(ipxdos::EventDescriptor(), [] { ipxdos::ServiceEvents(0); });
  ipxdos::SetReporter([&host](const std::string& line) { host.Say("vignetcd: " + line); });
  return host.Run(vignetcd::ResidentSession());
}
