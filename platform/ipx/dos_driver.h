// The DOS IPX driver as a program meets it: found through the multiplex interrupt, then
// called through its entry point with the function in BX. Its events (completed listens
// and their event service routines) run in ServiceEvents, on the program's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ipx/structures.h"

namespace ipxdos {

using ECB = ipx::BasicECB<2>;

// The registers of a call, as far as the driver reads and sets them.
struct Registers;
using EntryPoint = void (*)(Registers& registers);

struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t dx = 0;
  ECB* esSi = nullptr;         // the control block of functions 3, 4 and 6
  EntryPoint esDi = nullptr;   // the entry point that the multiplex query returns
};

inline constexpr uint16_t kIpxMultiplexQuery = 0x7A00;
inline constexpr uint8_t kInstalled = 0xFF;

// Interrupt 2Fh: with AX = 7A00h, AL comes back 0xFF and ES:DI holds the entry point when
// the driver is loaded: IPX_SERVER names a tunnel server and it has answered.
void MultiplexInterrupt(Registers& registers);

// Entry-point functions.
inline constexpr uint16_t kOpenSocket = 0;
inline constexpr uint16_t kSendPacket = 3;
inline constexpr uint16_t kListenForPacket = 4;
inline constexpr uint16_t kCancelEvent = 6;

// Takes the packets that arrive within the timeout, completes listens and calls their
// event service routines (each once, after inUseFlag has fallen). Returns the number of
// packets taken, or -1 when no driver is loaded.
int ServiceEvents(int timeoutMs);

// The descriptor that becomes readable when a packet for the driver arrives, for a
// program that waits on several things at once; -1 when no driver is loaded.
int EventDescriptor();

// Where the driver's lines for the user go (it has lost the tunnel server, it has
// registered again); by default standard error, each line after the program's name.
void SetReporter(std::function<void(const std::string& line)> reporter);

// Switches the machine off: the driver unloads and every socket closes.
void RestartMachine();

}  // namespace ipxdos
