// The IPX library of Windows programs. Receptions run on the library's own thread: it
// fills the receive buffers and clears inUseFlag whatever message loop the program is
// in, so a program only has to look at the flag.
#pragma once

#include <cstdint>

#include "platform/ipx/structures.h"

namespace nwipxspx {

using ECB = ipx::BasicECB<5>;

inline constexpr int kNotInitialized = 0xF0;
inline constexpr int kUnknownTask = 0xFF;

// Registers the program with the tunnel named by IPX_SERVER; 0 and a task identifier
// when ready, 0xF0 when there is no tunnel or it does not answer.
int IPXInitialize(uint32_t* taskID, uint16_t maxECBs, uint16_t maxPacketSize);
int IPXSPXDeinit(uint32_t taskID);

// socket in packet order (0: the library picks one and writes it back); type 0 opens a
// short-lived socket, 0xFF a long-lived one, held for the whole machine.
int IPXOpenSocket(uint32_t taskID, uint16_t* socket, uint8_t socketType);
int IPXCloseSocket(uint32_t taskID, uint16_t socket);

int IPXListenForPacket(uint32_t taskID, ECB* ecb);
int IPXSendPacket(uint32_t taskID, ECB* ecb);

// The first hop towards a 12-byte address: on the tunnel every station is one hop away,
// so it is the address's own node.
int IPXGetLocalTarget(uint32_t taskID, const uint8_t* destination, uint8_t* immediateAddress,
                      uint16_t* transportTime);

void IPXRelinquishControl();

}  // namespace nwipxspx
