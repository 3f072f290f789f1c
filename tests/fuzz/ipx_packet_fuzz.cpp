// Packet and frame parsing with whatever a datagram may hold: the relay's handling, the
// station's delivery into a listen's fragments, and the clients' reading of the frame.
#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "alert/protocol/client.h"
#include "alert/protocol/frame.h"
#include "platform/ipx/driver.h"
#include "tools/ipxrelay/relay.h"

namespace {

// Stands in for the network under AlertClient. Send only adds up the size of the second fragment,
// and Listen does nothing, so FuzzDelivery hands the client's ECB to the station's driver itself.
struct NoNetwork {
  using ECB = ipx::BasicECB<2>;
  static constexpr uint16_t kSocket = 0x8717;
  static constexpr bool kAddressWhenPosting = false;
  void Send(ECB& ecb) { sent += ecb.fragmentDescriptor[1].size; }
  void Listen(ECB&) {}
  void FirstHop(const ipx::IPXAddress&, const ECB& received, uint8_t* hop) {
    std::memcpy(hop, received.immediateAddress, ipx::kNodeSize);
  }
  void Idle() {}
  size_t sent = 0;
};

sockaddr_in Address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A station on a relay of its own, set up once for the whole run.
struct Station {
  // The relay must be listening before the driver starts, as the driver is given its address. Port
  // 0 lets the system pick a free port, so several runs can share a machine.
  Station() {
    std::string error;
    server = ipxrelay::RelayServer::Listen("127.0.0.1", 0, &error);
    serving = std::thread([this] { server->Run(stop); });
    driver = ipx::Driver::Start(server->address());
    uint16_t socket = 0x8717;
    driver->OpenSocket(&socket, false);
  }
  // The driver goes while the relay is still served. The stop flag is set before the join, and the
  // join comes before the members are destroyed, since destroying a joinable std::thread ends the
  // program.
  ~Station() {
    driver.reset();
    stop = true;
    serving.join();
  }
  std::unique_ptr<ipxrelay::RelayServer> server;
  std::atomic<bool> stop{false};
  std::thread serving;
  std::unique_ptr<ipx::Driver> driver;
};

void FuzzRelay(const std::vector<uint8_t>& datagram) {
  size_t relayed = 0;
  ipxrelay::Relay relay(Address(213), [&](std::span<const uint8_t> p, const sockaddr_in&, in_addr) { relayed += p.size(); });
  auto request = ipx::BuildBareHeader({});
  const ipxrelay::Clock::time_point now{};
  relay.Handle(request, Address(4001), now);
  relay.Handle(request, Address(4002), now);
  // The length picks the sender: 31 bytes come from port 4001, which the relay has already heard
  // from, 30 bytes or none from 4003, which is new to it.
  relay.Handle(datagram, Address(datagram.size() % 2 ? 4001 : 4003), now);
}

void FuzzDelivery(Station& station, std::vector<uint8_t> datagram) {
  alert::AlertClient<NoNetwork> client;
  client.PostIpxListenForPacket();
  ipx::PostedListen listen{&client.receiveIpxECB,
                           {client.receiveIpxECB.fragmentDescriptor, client.receiveIpxECB.fragmentDescriptor + 2},
                           &client.receiveIpxECB.inUseFlag, &client.receiveIpxECB.completionCode,
                           client.receiveIpxECB.immediateAddress, nullptr};
  // Nonzero means still waiting; the test after Deliver takes zero as filled.
  client.receiveIpxECB.inUseFlag = 0xFE;
  station.driver->PostListen(0x8717, std::move(listen));
  // Most inputs are addressed to the station, so that they get past its node check.
  if (datagram.size() >= ipx::kHeaderSize && !(datagram[0] & 1))
    std::memcpy(datagram.data() + ipx::at::kDestinationNode, station.driver->node().data(), ipx::kNodeSize);
  station.driver->Deliver(datagram);
  if (client.receiveIpxECB.inUseFlag != 0) {
    // The listen points into the client, a local of this call, while the station outlives it, so
    // an unfilled listen must be withdrawn before returning.
    station.driver->Cancel(&client.receiveIpxECB);
    return;
  }
  auto packet = client.ParseIpxReceivePacket();
  if (packet.isAlert) client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kShown);
}

void FuzzFrame(const uint8_t* data, size_t size) {
  alert::FrameBuffer frame{};
  std::memcpy(frame, data, std::min<size_t>(size, sizeof frame));
  // The volatile store keeps the compiler from dropping the result as unused. This runs before
  // WriteChecksum, so the length is taken from the input's own bytes, with zeros after a short
  // input.
  volatile size_t length = alert::DataOf(frame).size();
  (void)length;
  int16_t counter = 0;
  alert::WriteChecksum(frame, &counter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Station station;
  std::vector<uint8_t> datagram(data, data + size);
  FuzzRelay(datagram);
  FuzzDelivery(station, datagram);
  FuzzFrame(data, size);
  return 0;
}
