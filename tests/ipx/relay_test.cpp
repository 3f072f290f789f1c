// The relay: registration, unicast by node, broadcast to all others, what it drops, the
// stations it forgets, its bound and its log.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "tools/ipxrelay/relay.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

sockaddr_in Address(const char* ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, ip, &address.sin_addr);
  address.sin_port = htons(port);
  return address;
}

bool IsPing(const Bytes& packet) {
  return packet.size() == ipx::kHeaderSize && ipx::DestinationSocket(packet) == ipx::kEchoSocket &&
         ipx::NodeAt(packet, ipx::at::kDestinationNode) == ipx::kBroadcastNode;
}

// The answer to a ping as DOSBox's stations and ours give it: addressed to the node the ping
// came from.
Bytes PingAnswerFrom(const sockaddr_in& station, const ipx::Node& pinger) {
  auto answer = ipx::BuildBareHeader({.destinationNode = pinger, .sourceNode = ipx::NodeOf(station)});
  return Bytes(answer.begin(), answer.end());
}

// What our stations send to learn whether their server is still there.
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
  // The source node of the last ping sent to a station: what its answer is addressed to.
  ipx::Node PingerOf(const sockaddr_in& station) const {
    for (auto d = out.rbegin(); d != out.rend(); ++d)
      if (d->to == ipx::NodeOf(station) && IsPing(d->packet)) return ipx::NodeAt(d->packet, ipx::at::kSourceNode);
    ADD_FAILURE() << "no ping was sent to " << ipx::NodeText(ipx::NodeOf(station));
    return {};
  }
  void AnswerPing(const sockaddr_in& station) { relay.Handle(PingAnswerFrom(station, PingerOf(station)), station, now); }
  // Registered, and each has answered the relay's ping.
  void RegisterAll() {
    for (auto& s : {a, b, c}) {
      Register(s);
      AnswerPing(s);
    }
    out.clear();
  }
  size_t SentTo(const sockaddr_in& station) const {
    return std::count_if(out.begin(), out.end(), [&](const Delivery& d) { return d.to == ipx::NodeOf(station); });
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
  ASSERT_TRUE(IsPing(out[1].packet)) << "asked at once whether it is there";
  EXPECT_EQ(out[1].to, ipx::NodeOf(a));
  EXPECT_EQ(ipx::ReadBig16(out[1].packet, ipx::at::kChecksum), 0xFFFF);
  EXPECT_EQ(ipx::SourceSocket(out[1].packet), ipx::kEchoSocket);
  ipx::Node pinger = ipx::NodeAt(out[1].packet, ipx::at::kSourceNode);
  EXPECT_FALSE(ipx::IsBroadcastNode(pinger)) << "an answer to it is no broadcast";
  Register(b);
  EXPECT_NE(PingerOf(b), pinger) << "each station's pings name a node of their own";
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
  RelayLiveness() : RelayTest({.mostStations = 4096, .forgetAfter = 100s, .verbose = true}) {}
  void At(std::chrono::milliseconds time) {
    now = ipxrelay::Clock::time_point{} + time;
    relay.Sweep(now);
  }
  std::vector<ipx::Node> PingedStations() const {
    std::vector<ipx::Node> nodes;
    for (auto& d : out)
      if (IsPing(d.packet)) nodes.push_back(d.to);
    return nodes;
  }
};

TEST_F(RelayLiveness, ASilentStationIsPingedEachQuarterThenForgottenWhileOneThatAnswersIsKept) {
  Register(a);  // answers once, then stays silent: a station that has gone
  Register(b);  // only listens, and answers each ping
  AnswerPing(a);
  AnswerPing(b);
  out.clear();
  At(24s);
  EXPECT_TRUE(out.empty()) << "nobody has been silent for a quarter of the time yet";
  At(26s);
  EXPECT_EQ(PingedStations(), (std::vector<ipx::Node>{ipx::NodeOf(a), ipx::NodeOf(b)}));
  EXPECT_EQ(out.size(), 2u) << "pings only";
  At(27s);
  EXPECT_EQ(out.size(), 2u) << "one ping a quarter";
  AnswerPing(b);
  EXPECT_EQ(out.size(), 2u) << "the answer is the relay's own, not relayed";
  out.clear();
  At(50s);
  EXPECT_EQ(PingedStations(), std::vector<ipx::Node>{ipx::NodeOf(a)}) << "b answered 23 s ago";
  At(99s);
  EXPECT_EQ(relay.stations(), 2u);
  At(100s);
  EXPECT_EQ(relay.stations(), 1u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000010FA1 forgotten: no answer from 127.0.0.1:4001 in 100 s (1 stations)");

  Register(c);
  AnswerPing(c);
  out.clear();
  relay.Handle(PacketFrom(c, ipx::kBroadcastNode), c, now);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(b)}) << "nothing goes to a forgotten station";
  At(125s);
  EXPECT_EQ(relay.stations(), 2u) << "b answered at 27 s";
  relay.Handle(PacketFrom(b, ipx::NodeOf(c)), b, now);  // any packet of its own counts too
  At(200s);
  EXPECT_EQ(relay.stations(), 1u);
  EXPECT_NE(log.back().find("station 7F0000020FA1 forgotten"), std::string::npos) << log.back();
}

// A registration from where no station runs (a closed socket, a forged address) gets its
// answer and two pings, nothing more, and its place is free within seconds.
TEST_F(RelayLiveness, ANewStationThatNeverAnswersIsPingedTwiceAndForgottenWithinSeconds) {
  Register(a);
  Register(b);
  EXPECT_EQ(SentTo(a), 2u) << "the answer and the first ping";
  At(900ms);
  EXPECT_EQ(SentTo(a), 2u);
  At(1s);
  EXPECT_EQ(PingedStations().size(), 4u) << "the second ping to each";
  AnswerPing(b);
  At(2900ms);
  EXPECT_EQ(relay.stations(), 2u);
  At(3s);
  EXPECT_EQ(relay.stations(), 1u);
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000010FA1 forgotten: no answer from 127.0.0.1:4001 in 3 s since it "
                        "registered (1 stations)");
  for (auto time = 3s; time <= 30s; time += 1s) At(time);
  EXPECT_EQ(SentTo(a), 3u) << "over 30 s: the answer and two pings, a reflection of 3 at most";
  EXPECT_EQ(relay.stations(), 1u) << "b has answered: it is on the long schedule";
  EXPECT_EQ(relay.onProbation(), 0u);
}

// Until a new station has answered the relay's ping, a broadcast passes it by (a flood of
// registrations from nowhere costs broadcasts nothing); a packet to its node still reaches
// it. Only what shows that it receives at its address ends its probation: the true answer
// to the ping (addressed to the node the ping came from), or a packet to another station.
TEST_F(RelayLiveness, ProbationEndsOnlyOnTheAnswerToThePingOrAPacketToAnotherStation) {
  const sockaddr_in sender = Address("127.0.0.5", 4001);
  Register(sender);
  AnswerPing(sender);
  struct Case { const char* what; sockaddr_in station; std::function<Bytes()> heard; bool ends; } cases[] = {
      {"the ping's answer", a, [&] { return PingAnswerFrom(a, PingerOf(a)); }, true},
      {"a packet to another station", b, [&] { return PacketFrom(b, ipx::NodeOf(sender)); }, true},
      {"a bare header to its own node", c, [&] { return SignOfLifeFrom(c); }, false},
      {"its registration again", Address("127.0.0.6", 1), [] { auto r = ipx::BuildBareHeader({}); return Bytes(r.begin(), r.end()); }, false},
      {"an answer to another node", Address("127.0.0.7", 1),
       [] { return PingAnswerFrom(Address("127.0.0.7", 1), ipx::NodeOf(Address("127.0.0.1", 213))); }, false},
  };
  std::vector<ipx::Node> heard;
  for (const Case& k : cases) {
    Register(k.station);
    Bytes sign = k.heard();
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::kBroadcastNode), sender, now);
    EXPECT_EQ(Receivers(), heard) << k.what << ": not yet heard from";
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::NodeOf(k.station)), sender, now);
    EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(k.station)}) << k.what << ": unicast";
    relay.Handle(sign, k.station, now);
    if (k.ends) heard.push_back(ipx::NodeOf(k.station));
    out.clear();
    relay.Handle(PacketFrom(sender, ipx::kBroadcastNode), sender, now);
    EXPECT_EQ(Receivers(), heard) << k.what;
  }
  EXPECT_EQ(relay.onProbation(), 3u);
  At(3s);
  EXPECT_EQ(relay.stations(), 3u) << "the three that never showed that they receive are forgotten";
}

TEST_F(RelayLiveness, ALaterRegistrationFromAForgottenAddressIsANewStation) {
  Register(a);
  At(3s);
  EXPECT_EQ(relay.stations(), 0u);
  out.clear();
  Register(a);
  EXPECT_EQ(out.size(), 2u) << "answered and pinged";
  EXPECT_EQ(relay.stations(), 1u);
}

// The system's unreachable answer to a ping or a broadcast: nothing runs there any more.
TEST_F(RelayLiveness, AStationTheSystemReportsUnreachableIsForgottenAtOnce) {
  RegisterAll();
  const sockaddr_in fresh = Address("127.0.0.8", 1);
  Register(fresh);
  relay.Unreachable(b, now);
  relay.Unreachable(fresh, now);
  relay.Unreachable(Address("127.0.0.9", 9), now);  // no station there: nothing happens
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(relay.onProbation(), 0u);
  EXPECT_EQ(log[log.size() - 2], "ipxrelay: station 7F0000010FA2 forgotten: 127.0.0.1:4002 is unreachable (3 stations)");
  out.clear();
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode), a, now);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(c)});
  EXPECT_EQ(relay.statistics().forgottenUnreachable, 2u);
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
  now += 10s;
  relay.Handle(PacketFrom(stranger, ipx::NodeOf(a)), stranger, now);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused a packet from 127.0.0.9:5000: that address has not "
                                          "registered (and 4 more like it since)"});
}

// The system's drops are said at once whatever the verbosity, at most once in 10 s; the
// statistics line counts them with the rest.
TEST_F(RelayTest, SaysWhatTheSystemDroppedAndCountsItInTheStatistics) {
  RegisterAll();
  relay.NoteSystemDrops(0, now);
  EXPECT_TRUE(log.empty());
  relay.NoteSystemDrops(5, now);
  relay.NoteSystemDrops(9, now + 1s);
  relay.NoteSystemDrops(9, now + 11s);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ipxrelay: the system dropped 5 datagrams on the relay's socket (its receive buffer was full; 5 "
                     "since the start): stations' packets and answers were lost",
                     "ipxrelay: the system dropped 4 datagrams on the relay's socket (its receive buffer was full; 9 "
                     "since the start): stations' packets and answers were lost"}));
  log.clear();
  relay.ReportStatistics();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "ipxrelay: statistics: 3 stations (0 on probation); since the start 6 datagrams received, 6 sent, 3 "
                    "stations registered, 0 registrations refused over the rate, 0 for want of a place, 0 other "
                    "datagrams refused, 0 stations forgotten silent, 0 unreachable, 9 datagrams dropped by the system");
}

class RelayLimits : public RelayTest {
 protected:
  RelayLimits()
      : RelayTest({.mostStations = 64, .forgetAfter = 100s, .verbose = false, .registrationsPerSource = 3,
                   .registrationsPerSecond = 5}) {}
  // How many of the registrations were answered.
  int Registered(const char* ip, uint16_t firstPort, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i) {
      size_t before = out.size();
      Register(Address(ip, static_cast<uint16_t>(firstPort + i)));
      answered += out.size() > before;
    }
    return answered;
  }
};

// The allowances refill as time passes: after a flood, the next registration is taken
// within a fraction of a second.
TEST_F(RelayLimits, TakesSoManyRegistrationsASecondFromOneAddressAndFromAll) {
  EXPECT_EQ(Registered("127.0.0.1", 1000, 4), 3) << "three from one address";
  EXPECT_EQ(Registered("127.0.0.2", 1000, 4), 2) << "five from all";
  now += 100ms;
  EXPECT_EQ(Registered("127.0.0.3", 1000, 1), 0) << "half a registration's worth refilled";
  now += 100ms;
  EXPECT_EQ(Registered("127.0.0.3", 1000, 2), 1) << "one";
  now += 1s;
  EXPECT_EQ(Registered("127.0.0.1", 2000, 4), 3) << "a second later, a second's worth";
  out.clear();
  Register(Address("127.0.0.1", 1000));
  EXPECT_TRUE(out.empty()) << "registering again counts too";
  EXPECT_EQ(relay.stations(), 9u);
  EXPECT_EQ(relay.statistics().overRate, 7u);
}

// A quarter of the places (at least 16) for stations on probation: the rest is kept for
// stations that have answered.
TEST_F(RelayLimits, StationsOnProbationTakeAtMostAQuarterOfThePlaces) {
  for (int second = 0; second < 6; ++second, now += 1s) Registered(("127.0.1." + std::to_string(second)).c_str(), 1, 3);
  EXPECT_EQ(relay.stations(), 16u);
  EXPECT_EQ(relay.statistics().overBound, 2u);
  AnswerPing(Address("127.0.1.0", 1));
  EXPECT_EQ(Registered("127.0.2.0", 1, 2), 1) << "one place on probation became free";
}

class RelayBound : public RelayTest {
 protected:
  RelayBound() : RelayTest({.mostStations = 2, .forgetAfter = 100s, .verbose = false}) {}
};

// With every place taken, a refused registration makes the relay ask the stations silent
// for a second or more whether they are there (at most once a second): one whose program
// has ended answers unreachable, and its place is free for the next try.
TEST_F(RelayBound, RefusesRegistrationsBeyondItAsksTheSilentAndSaysSoOnceUntilAPlaceIsFree) {
  Register(a);
  AnswerPing(a);
  now += 60s;
  Register(b);
  AnswerPing(b);
  out.clear();
  const sockaddr_in d = Address("127.0.0.3", 4001);
  for (const sockaddr_in& refused : {c, d, c}) Register(refused);
  EXPECT_EQ(SentTo(c) + SentTo(d), 0u) << "no answer to a refused registration";
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(a)}) << "a, silent for 60 s, is asked, once";
  EXPECT_TRUE(IsPing(out[0].packet));
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused the registration from 127.0.0.2:4001: 2 stations, the "
                                          "most this relay serves; further ones are refused unreported until a "
                                          "station is forgotten"});
  out.clear();
  Register(a);
  EXPECT_EQ(out.size(), 1u) << "a station of the relay may always register again";

  relay.Unreachable(a, now);
  out.clear();
  Register(c);
  EXPECT_EQ(SentTo(c), 2u) << "answered and pinged";
  Register(d);
  EXPECT_EQ(SentTo(d), 0u);
  EXPECT_EQ(log.size(), 2u) << "reached again, said again";
}

}  // namespace
