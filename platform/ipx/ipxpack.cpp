/*
 * Turns the program's calls into register sets for the driver's entry point. IPXInitialize has to
 * succeed first, as it stores the address that the other calls go through.
 */
#include "platform/ipx/ipxpack.h"

namespace ipxdos {

EntryPoint IPXLocation = nullptr;

namespace {

int CallDriver(Registers& registers) {
  // Covers calls made before IPXInitialize or after RestartMachine.
  if (!IPXLocation) return ipx::kNoDriver;
  IPXLocation(registers);
  return registers.ax & 0xFF;
}

}  // namespace

int IPXInitialize() {
  Registers registers;
  registers.ax = kIpxMultiplexQuery;
  MultiplexInterrupt(registers);
  if ((registers.ax & 0xFF) != kInstalled) return ipx::kNoDriver;
  IPXLocation = registers.esDi;
  return 0;
}

int IPXOpenSocket(uint16_t* socketNumber, uint8_t socketType) {
  Registers registers;
  registers.bx = kOpenSocket;
  registers.ax = socketType;
  registers.dx = *socketNumber;
  int status = CallDriver(registers);
  // After a refusal DX still holds the number passed in, so the caller's value does not change.
  if (IPXLocation) *socketNumber = registers.dx;
  return status;
}

int _IPXPacket(ECB* ecb, uint16_t function) {
  Registers registers;
  registers.bx = function;
  registers.esSi = ecb;
  return CallDriver(registers);
}

int IPXSendPacket(ECB* ecb) { return _IPXPacket(ecb, kSendPacket); }
int IPXListenForPacket(ECB* ecb) { return _IPXPacket(ecb, kListenForPacket); }
int IPXCancelEvent(ECB* ecb) { return _IPXPacket(ecb, kCancelEvent); }

}  // namespace ipxdos
