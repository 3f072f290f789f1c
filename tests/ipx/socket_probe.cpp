// A second process on the same machine: opens a socket through the DOS driver and exits
// with the completion code (IPX_SERVER names the tunnel).
#include <cstdlib>

#include "platform/ipx/ipxpack.h"

int main(int argc, char** argv) {
  if (argc != 3) return 100;
  if (ipxdos::IPXInitialize() != 0) return 101;
  uint16_t socket = ipx::PacketOrder(static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 16)));
  auto type = static_cast<uint8_t>(std::strtoul(argv[2], nullptr, 16));
  return ipxdos::IPXOpenSocket(&socket, type);
}
