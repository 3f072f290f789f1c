// The relay: registration, unicast by node, broadcast to all others, what it drops, the
// stations it forgets, its bound and its log.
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

// The relay's ping, as DOSBox's clients and ours answer it.
Bytes PingFromRelay() {
  auto ping = ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNetwork = 1,
                                    .sourceNode = ipx::NodeOf(Address("127.0.0.1", 213))});
  return Bytes(ping.begin(), ping.end());
}

// A station's answer to the relay's ping.
Bytes PingAnswerFrom(const sockaddr_in& station) {
  auto answer = ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(Address("127.0.0.1", 213)),
                                      .sourceNode = ipx::NodeOf(station)});
  return Bytes(answer.begin(), answer.end());
}

// What our stations send right after their registration.
Bytes SignOfLifeFrom(const sockaddr_in& station) {
  auto header = ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station), .sourceNode = ipx::NodeOf(station)});
  return Bytes(header.begin(), header.end());
}

struct Delivery {
  Bytes packet;
  ipx::Node to;
};

class RelayTest : public ::testing::Test {
 protected:
  explicit RelayTest(ipxrelay::Settings settings = {})
      : relay(Address("127.0.0.1", 213),
              [this](std::span<const uint8_t> p, const sockaddr_in& to) {
                out.push_back({Bytes(p.begin(), p.end()), ipx::NodeOf(to)});
              },
              settings, [this](const std::string& line) { log.push_back(line); }) {}

  ipxrelay::Relay relay;
  std::vector<Delivery> out;
  std::vector<std::string> log;
  ipxrelay::Clock::time_point now{};

  const sockaddr_in a = Address("127.0.0.1", 4001);
  const sockaddr_in b = Address("127.0.0.1", 4002);
  const sockaddr_in c = Address("127.0.0.2", 4001);

  void Register(const sockaddr_in& from) {
    auto request = ipx::BuildBareHeader({});
    relay.Handle(request, from, now);
  }
  // Registered, and each has answered the relay's ping.
  void RegisterAll() {
    for (auto& s : {a, b, c}) {
      Register(s);
      relay.Handle(PingAnswerFrom(s), s, now);
    }
    out.clear();
  }
  // A packet from one station's own address to a node.
  static Bytes PacketFrom(const sockaddr_in& from, const ipx::Node& to, size_t size = 576) {
    // The length field holds only 16 bits; a larger datagram says what it can.
    Bytes packet(size, 0x5A);
    auto header = ipx::BuildBareHeader({.destinationNode = to, .destinationSocket = 0x8717, .sourceNode = ipx::NodeOf(from),
                                        .sourceSocket = 0x4000});
    std::copy(header.begin(), header.end(), packet.begin());
    ipx::WriteBig16(packet, ipx::at::kLength, static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF)));
    return packet;
  }
  std::vector<ipx::Node> Receivers() const {
    std::vector<ipx::Node> nodes;
    for (auto& d : out) nodes.push_back(d.to);
    return nodes;
  }
};

TEST_F(RelayTest, AnswersARegistrationWithTheStationsAddressAsItsNodeThenPingsIt) {
  Register(a);
  ASSERT_EQ(out.size(), 2u);
  Bytes expected = {0xFF, 0xFF, 0x00, 0x1E, 0x00, 0x00,
                    0, 0, 0, 0, 0x7F, 0, 0, 1, 0x0F, 0xA1, 0x00, 0x02,   // the station, socket 2
                    0, 0, 0, 1, 0x7F, 0, 0, 1, 0x00, 0xD5, 0x00, 0x02};  // the relay
  EXPECT_EQ(out[0].packet, expected);
  EXPECT_EQ(out[0].to, ipx::NodeOf(a));
  EXPECT_EQ(out[1].packet, PingFromRelay()) << "asked at once whether it is there";
  EXPECT_EQ(out[1].to, ipx::NodeOf(a));
  out.clear();
  Register(a);
  ASSERT_EQ(out.size(), 1u) << "registering again: answered only";
  EXPECT_EQ(out[0].packet, expected);
}

TEST_F(RelayTest, SendsAPacketToTheStationOfItsDestinationNodeOnly) {
  RegisterAll();
  Bytes packet = PacketFrom(a, ipx::NodeOf(c));
  relay.Handle(packet, a, now);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, ipx::NodeOf(c));
  EXPECT_EQ(out[0].packet, packet) << "relayed unchanged";
}

TEST_F(RelayTest, BroadcastsToEveryOtherStationOnce) {
  RegisterAll();
  Register(b);  // registering again from the same address is still one station
  out.clear();
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), b, now);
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
      {"larger than the tunnel carries", PacketFrom(a, ipx::kBroadcastNode, ipx::kLargestTunnelPacket + 1), a},
      {"far larger", PacketFrom(a, ipx::kBroadcastNode, 65507), a},
  };
  for (const Case& k : cases) {
    relay.Handle(k.packet, k.from, now);
    EXPECT_TRUE(out.empty()) << k.what;
    out.clear();
  }
  relay.Handle(PacketFrom(a, ipx::NodeOf(b)), a, now);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(b)});
  out.clear();
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode, ipx::kLargestTunnelPacket), a, now);
  EXPECT_EQ(out.size(), 2u) << "the largest packet the tunnel carries is relayed";
}

class RelayLiveness : public RelayTest {
 protected:
  RelayLiveness() : RelayTest({.mostStations = 4096, .forgetAfter = std::chrono::seconds(100), .verbose = true}) {}
  void At(int seconds) {
    now = ipxrelay::Clock::time_point{} + std::chrono::seconds(seconds);
    relay.Sweep(now);
  }
  std::vector<ipx::Node> PingedStations() const {
    std::vector<ipx::Node> nodes;
    for (auto& d : out)
      if (d.packet == PingFromRelay()) nodes.push_back(d.to);
    return nodes;
  }
};

TEST_F(RelayLiveness, ASilentStationIsPingedEachQuarterThenForgottenWhileOneThatAnswersIsKept) {
  Register(a);  // answers once, then stays silent: a station that has gone
  Register(b);  // only listens, and answers each ping
  relay.Handle(PingAnswerFrom(a), a, now);
  relay.Handle(PingAnswerFrom(b), b, now);
  out.clear();
  At(24);
  EXPECT_TRUE(out.empty()) << "nobody has been silent for a quarter of the time yet";
  At(26);
  EXPECT_EQ(PingedStations(), (std::vector<ipx::Node>{ipx::NodeOf(a), ipx::NodeOf(b)}));
  EXPECT_EQ(out.size(), 2u) << "pings only";
  out.clear();
  At(27);
  EXPECT_TRUE(out.empty()) << "one ping a quarter";
  relay.Handle(PingAnswerFrom(b), b, now);
  EXPECT_TRUE(out.empty()) << "the answer is the relay's own, not relayed";
  At(50);
  EXPECT_EQ(PingedStations(), std::vector<ipx::Node>{ipx::NodeOf(a)}) << "b answered 23 s ago";
  out.clear();
  At(99);
  EXPECT_EQ(relay.stations(), 2u);
  At(100);
  EXPECT_EQ(relay.stations(), 1u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000010FA1 forgotten: no answer from 127.0.0.1:4001 in 100 s (1 stations)");

  out.clear();
  Register(c);
  out.clear();
  relay.Handle(PacketFrom(c, ipx::kBroadcastNode), c, now);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(b)}) << "nothing goes to a forgotten station";
  At(125);
  EXPECT_EQ(relay.stations(), 2u) << "b answered at 27 s";
  relay.Handle(PacketFrom(b, ipx::NodeOf(c)), b, now);  // any packet of its own counts too
  At(200);
  EXPECT_EQ(relay.stations(), 1u);
  EXPECT_NE(log.back().find("station 7F0000020FA1 forgotten"), std::string::npos) << log.back();
}

TEST_F(RelayLiveness, ANewStationThatNeverAnswersIsForgottenWithinSeconds) {
  Register(a);  // a registration from no station at all
  Register(b);
  out.clear();
  At(1);
  EXPECT_EQ(PingedStations(), (std::vector<ipx::Node>{ipx::NodeOf(a), ipx::NodeOf(b)}));
  relay.Handle(PingAnswerFrom(b), b, now);
  out.clear();
  At(2);
  EXPECT_EQ(PingedStations(), std::vector<ipx::Node>{ipx::NodeOf(a)}) << "b has answered: a quarter now";
  for (int second = 3; second <= 9; ++second) At(second);
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(PingedStations().size(), 8u) << "a pinged each second of its probation";
  At(10);
  EXPECT_EQ(relay.stations(), 1u);
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000010FA1 forgotten: no answer from 127.0.0.1:4001 in 10 s since it "
                        "registered (1 stations)");
  At(26);
  EXPECT_EQ(relay.stations(), 1u) << "b is on the long schedule";
}

// Until a new station has been heard from, a broadcast passes it by (a flood of
// registrations from nowhere costs broadcasts nothing); a packet to its node still reaches
// it. Whatever comes from its address ends that: the ping's answer, the sign of life our
// stations give at once, a packet of its own.
TEST_F(RelayLiveness, BroadcastsPassByANewStationUntilItIsHeardFromAndUnicastDoesNot) {
  const sockaddr_in sender = Address("127.0.0.5", 4001);
  Register(sender);
  relay.Handle(PingAnswerFrom(sender), sender, now);
  struct Case { const char* what; sockaddr_in station; Bytes heard; } cases[] = {
      {"the ping's answer", a, PingAnswerFrom(a)},
      {"a bare header to its own node", b, SignOfLifeFrom(b)},
      {"a packet of its own", c, PacketFrom(c, ipx::NodeOf(sender))},
  };
  std::vector<ipx::Node> heard;
  for (const Case& k : cases) {
    now += std::chrono::milliseconds(300);
    Register(k.station);
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::kBroadcastNode), sender, now);
    EXPECT_EQ(Receivers(), heard) << k.what << ": not yet heard from";
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::NodeOf(k.station)), sender, now);
    EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(k.station)}) << k.what << ": unicast";
    relay.Handle(k.heard, k.station, now);
    heard.push_back(ipx::NodeOf(k.station));
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::kBroadcastNode), sender, now);
    EXPECT_EQ(Receivers(), heard) << k.what;
  }
  out.clear();
  At(1);
  EXPECT_TRUE(PingedStations().empty()) << "none is on probation any more";
}

TEST_F(RelayLiveness, ALaterRegistrationFromAForgottenAddressIsANewStation) {
  Register(a);
  At(100);
  EXPECT_EQ(relay.stations(), 0u);
  out.clear();
  Register(a);
  EXPECT_EQ(out.size(), 2u) << "answered and pinged";
  EXPECT_EQ(relay.stations(), 1u);
}

TEST_F(RelayLiveness, LogsRegistrationsAndRefusedTrafficOneLineEachWithoutFloodingIt) {
  Register(a);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: station 7F0000010FA1 registered from 127.0.0.1:4001 (1 stations)"});
  Register(a);
  EXPECT_EQ(log.size(), 1u) << "registering again is not a new station";
  log.clear();
  const sockaddr_in stranger = Address("127.0.0.9", 5000);
  for (int i = 0; i < 5; ++i) relay.Handle(PacketFrom(stranger, ipx::NodeOf(a)), stranger, now);
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode, 2000), a, now);
  relay.Handle(Bytes(10, 0), a, now);
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), a, now);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ipxrelay: refused a packet from 127.0.0.9:5000: that address has not registered",
                     "ipxrelay: refused a datagram from 127.0.0.1:4001: larger than the tunnel's largest packet (1424 bytes)",
                     "ipxrelay: refused a datagram from 127.0.0.1:4001: not one whole IPX packet",
                     "ipxrelay: refused a packet from 127.0.0.1:4001: its source node 7F0000010FA2 is not the sender's",
                 }));
  log.clear();
  now += std::chrono::seconds(10);
  relay.Handle(PacketFrom(stranger, ipx::NodeOf(a)), stranger, now);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused a packet from 127.0.0.9:5000: that address has not "
                                          "registered (and 4 more like it since)"});
}

class RelayBound : public RelayTest {
 protected:
  RelayBound() : RelayTest({.mostStations = 2, .forgetAfter = std::chrono::seconds(100), .verbose = false}) {}
};

TEST_F(RelayBound, RefusesRegistrationsBeyondItAndSaysSoOnceUntilAPlaceIsFree) {
  Register(a);
  now += std::chrono::seconds(60);
  Register(b);
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), b, now);  // both have been heard from since
  out.clear();
  const sockaddr_in d = Address("127.0.0.3", 4001);
  for (const sockaddr_in& refused : {c, d, c}) Register(refused);
  EXPECT_TRUE(out.empty()) << "no answer to a refused registration";
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused the registration from 127.0.0.2:4001: 2 stations, the "
                                          "most this relay serves; further ones are refused unreported until a "
                                          "station is forgotten"});
  Register(a);
  EXPECT_EQ(out.size(), 1u) << "a station of the relay may always register again";

  relay.Sweep(now + std::chrono::seconds(40));  // both heard last at 60 s: a registered again then
  EXPECT_EQ(relay.stations(), 2u);
  relay.Sweep(now + std::chrono::seconds(100));
  EXPECT_EQ(relay.stations(), 0u);
  log.clear();
  out.clear();
  for (const sockaddr_in& s : {c, d, a}) Register(s);
  EXPECT_EQ(out.size(), 4u) << "c and d answered and pinged, a refused";
  EXPECT_EQ(log.size(), 1u) << "reached again, said again";
}

}  // namespace
