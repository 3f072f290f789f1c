// The program's side of the DOS IPX driver: find it once, then each call goes through its
// entry point and returns the completion code that the driver leaves in AL.
#pragma once

#include <cstdint>

#include "platform/ipx/dos_driver.h"

namespace ipxdos {

// The driver's entry point; null until IPXInitialize has found the driver.
extern EntryPoint IPXLocation;

// 0 when the driver was found, 0xF0 when not.
int IPXInitialize();

// socketNumber in packet order; the socket the driver opened is written back through it.
// socketType 0xFF opens a long-lived socket, 0 a short-lived one.
int IPXOpenSocket(uint16_t* socketNumber, uint8_t socketType);

// Calls the entry point with the block and the function; 0xF0 without a driver.
int _IPXPacket(ECB* ecb, uint16_t function);

int IPXSendPacket(ECB* ecb);
int IPXListenForPacket(ECB* ecb);
int IPXCancelEvent(ECB* ecb);

}  // namespace ipxdos
