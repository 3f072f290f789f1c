// The two clients' IPX interfaces, as AlertClient bindings.
#pragma once

#include <cstdint>
#include <cstring>
#include <thread>

#include "alert/protocol/frame.h"
#include "platform/ipx/ipxpack.h"
#include "platform/ipx/nwipxspx.h"

namespace alert {

// The DOS client: socket 0x8717 on the DOS driver; the first hop of an answer is the one
// the driver noted in the receive block.
struct DosBinding {
  using ECB = ipxdos::ECB;
  static constexpr uint16_t kSocket = kDosClientSocket;
  // The answer's address is taken when a packet is read.
  static constexpr bool kAddressWhenPosting = false;

  void Send(ECB& ecb) { ipxdos::IPXSendPacket(&ecb); }
  void Listen(ECB& ecb) { ipxdos::IPXListenForPacket(&ecb); }
  void FirstHop(const ipx::IPXAddress&, const ECB& received, uint8_t* hop) {
    std::memcpy(hop, received.immediateAddress, ipx::kNodeSize);
  }
  void Idle() { std::this_thread::yield(); }
};

// The Windows client: socket 0x8716 through the Windows IPX library, whose task the
// client sets once the library is initialised; the first hop is asked of the library.
struct WindowsBinding {
  using ECB = nwipxspx::ECB;
  static constexpr uint16_t kSocket = kWindowsClientSocket;
  // The answer's address is taken each time the listen is posted, from the packet just
  // received (at start-up from the still empty header).
  static constexpr bool kAddressWhenPosting = true;

  void Send(ECB& ecb) { nwipxspx::IPXSendPacket(taskID, &ecb); }
  void Listen(ECB& ecb) { nwipxspx::IPXListenForPacket(taskID, &ecb); }
  void FirstHop(const ipx::IPXAddress& to, const ECB&, uint8_t* hop) {
    uint16_t transportTime = 0;
    nwipxspx::IPXGetLocalTarget(taskID, reinterpret_cast<const uint8_t*>(&to), hop, &transportTime);
  }
  void Idle() { nwipxspx::IPXRelinquishControl(); }

  uint32_t taskID = 0;
};

}  // namespace alert
