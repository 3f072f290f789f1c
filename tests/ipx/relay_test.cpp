// The relay: registration, unicast by node, broadcast to all others, and what it drops.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "platform/ipx/tunnel.h"
#include "tools/ipxrelay/relay.h"

namespace {

using Bytes = std::vector<uint8_t>;

sockaddr_in Address(const char* ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip, &address.sin_addr);
  address.sin_port = htons(port);
  return address;
}

struct Delivery {
  Bytes packet;
  ipx::Node to;
};

class RelayTest : public ::testing::Test {
 protected:
  ipxrelay::Relay relay{Address("127.0.0.1", 213), [this](std::span<const uint8_t> p, const sockaddr_in& to) {
                          out.push_back({Bytes(p.begin(), p.end()), ipx::NodeOf(to)});
                        }};
  std::vector<Delivery> out;

  const sockaddr_in a = Address("127.0.0.1", 4001);
  const sockaddr_in b = Address("127.0.0.1", 4002);
  const sockaddr_in c = Address("127.0.0.2", 4001);

  void Register(const sockaddr_in& from) {
    auto request = ipx::BuildBareHeader({});
    relay.Handle(request, from);
  }
  void RegisterAll() {
    for (auto& s : {a, b, c}) Register(s);
    out.clear();
  }
  // A packet from one station's own address to a node.
  static Bytes PacketFrom(const sockaddr_in& from, const ipx::Node& to, size_t size = 576) {
    Bytes packet(size, 0x5A);
    auto header = ipx::BuildBareHeader({.destinationNode = to, .destinationSocket = 0x8717, .sourceNode = ipx::NodeOf(from),
                                        .sourceSocket = 0x4000});
    std::copy(header.begin(), header.end(), packet.begin());
    ipx::WriteBig16(packet, ipx::at::kLength, static_cast<uint16_t>(size));
    return packet;
  }
  std::vector<ipx::Node> Receivers() const {
    std::vector<ipx::Node> nodes;
    for (auto& d : out) nodes.push_back(d.to);
    return nodes;
  }
};

TEST_F(RelayTest, AnswersARegistrationWithTheStationsAddressAsItsNode) {
  Register(a);
  ASSERT_EQ(out.size(), 1u);
  Bytes expected = {0xFF, 0xFF, 0x00, 0x1E, 0x00, 0x00,
                    0, 0, 0, 0, 0x7F, 0, 0, 1, 0x0F, 0xA1, 0x00, 0x02,   // the station, socket 2
                    0, 0, 0, 1, 0x7F, 0, 0, 1, 0x00, 0xD5, 0x00, 0x02};  // the relay
  EXPECT_EQ(out[0].packet, expected);
  EXPECT_EQ(out[0].to, ipx::NodeOf(a));
}

TEST_F(RelayTest, SendsAPacketToTheStationOfItsDestinationNodeOnly) {
  RegisterAll();
  Bytes packet = PacketFrom(a, ipx::NodeOf(c));
  relay.Handle(packet, a);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, ipx::NodeOf(c));
  EXPECT_EQ(out[0].packet, packet) << "relayed unchanged";
}

TEST_F(RelayTest, BroadcastsToEveryOtherStationOnce) {
  RegisterAll();
  Register(b);  // registering again from the same address is still one station
  out.clear();
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), b);
  EXPECT_EQ(Receivers(), (std::vector<ipx::Node>{ipx::NodeOf(a), ipx::NodeOf(c)}));
  EXPECT_EQ(relay.stations(), 3u);
}

TEST_F(RelayTest, DropsWhatItCannotOrMustNotRelayAndKeepsServing) {
  RegisterAll();
  const sockaddr_in stranger = Address("127.0.0.1", 4999);
  Bytes shortPacket = PacketFrom(a, ipx::NodeOf(b));
  shortPacket.resize(29);
  Bytes wrongLength = PacketFrom(a, ipx::NodeOf(b));
  wrongLength.pop_back();
  struct Case { const char* what; Bytes packet; sockaddr_in from; } cases[] = {
      {"shorter than a header", shortPacket, a},
      {"length field does not match", wrongLength, a},
      {"empty", {}, a},
      {"sender not registered", PacketFrom(stranger, ipx::NodeOf(b)), stranger},
      {"source node is not the sender's", PacketFrom(c, ipx::NodeOf(b)), a},
      {"no station has the node", PacketFrom(a, ipx::Node{9, 9, 9, 9, 9, 9}), a},
  };
  for (const Case& k : cases) {
    relay.Handle(k.packet, k.from);
    EXPECT_TRUE(out.empty()) << k.what;
    out.clear();
  }
  relay.Handle(PacketFrom(a, ipx::NodeOf(b)), a);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(b)});
}

}  // namespace
