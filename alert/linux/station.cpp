#include "alert/linux/station.h"

#include <algorithm>

#include "alert/protocol/bindings.h"
#include "alert/protocol/client.h"
#include "platform/ipx/dos_driver.h"
#include "platform/ipx/ipxpack.h"

namespace vignetcl {

namespace {

constexpr uint8_t kLongLived = 0xFF;

// The driver calls a plain routine; it finds the listener by the block that completed.
Station* current = nullptr;

uint32_t Big32(const uint8_t (&bytes)[4]) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

struct Station::Listener {
  explicit Listener(uint16_t socket) { client.wstnSocket = ipx::PacketOrder(socket); }
  static void EventServiceRoutine(ipxdos::ECB* completed);

  alert::AlertClient<alert::DosBinding> client{{}, EventServiceRoutine};
};

void Station::Listener::EventServiceRoutine(ipxdos::ECB* completed) {
  if (!current) return;
  for (auto& listener : current->listeners_)
    if (&listener->client.receiveIpxECB == completed) return current->Received(*listener);
}

Station::Station(ResultNow result, Answered answered) : result_(std::move(result)), answered_(std::move(answered)) {
  current = this;
}

Station::~Station() {
  listeners_.clear();
  ipxdos::RestartMachine();
  current = nullptr;
}

Station::Start Station::Open(const std::vector<uint16_t>& sockets, uint16_t* refused) {
  if (ipxdos::IPXInitialize() != 0) return Start::kNoDriver;
  for (uint16_t socket : sockets) {
    uint16_t number = ipx::PacketOrder(socket);
    if (ipxdos::IPXOpenSocket(&number, kLongLived) != 0) {
      if (refused) *refused = socket;
      // The driver closes no socket on its own: unloaded, it gives back those it opened.
      listeners_.clear();
      ipxdos::RestartMachine();
      return Start::kSocketHeld;
    }
    listeners_.push_back(std::make_unique<Listener>(socket));
  }
  for (auto& listener : listeners_) listener->client.PostIpxListenForPacket();
  return Start::kListening;
}

int Station::descriptor() const { return ipxdos::EventDescriptor(); }

void Station::Serve() { ipxdos::ServiceEvents(0); }

// The answer goes out first; the text is taken out of the receive buffer before the
// listen is posted again, and nothing that follows waits for the desktop.
void Station::Received(Listener& listener) {
  auto& client = listener.client;
  auto packet = client.ParseIpxReceivePacket();
  if (packet.isAlert) {
    ReceivedAlert alert;
    alert.result = result_();
    client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert.result);
    alert.text = std::move(packet.text);
    alert.serverNetwork = Big32(client.remoteAddress.network);
    std::copy_n(client.remoteAddress.node, ipx::kNodeSize, alert.serverNode.begin());
    alert.serverSocket = static_cast<uint16_t>(client.remoteAddress.socket[0] << 8 | client.remoteAddress.socket[1]);
    alert.clientSocket = ipx::FromPacketOrder(client.wstnSocket);
    alert.when = std::chrono::system_clock::now();
    client.PostIpxListenForPacket();
    return answered_(alert);
  }
  client.PostIpxListenForPacket();
}

}  // namespace vignetcl
