// The relay: the registration handshake, unicast by node, broadcast to all others, what
// it drops, what a forged source gets back, the stations it forgets, its limits, its bound
// and its log.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <map>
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

// A packet from one station's own address to a node.
Bytes PacketFrom(const sockaddr_in& from, const ipx::Node& to, size_t size = 576) {
  // The length field holds only 16 bits; a larger datagram says what it can.
  Bytes packet(size, 0x5A);
  auto header = ipx::BuildBareHeader({.destinationNode = to, .destinationSocket = 0x8717, .sourceNode = ipx::NodeOf(from),
                                      .sourceSocket = 0x4000});
  std::copy(header.begin(), header.end(), packet.begin());
  ipx::WriteBig16(packet, ipx::at::kLength, static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF)));
  return packet;
}

struct Delivery {
  Bytes packet;
  ipx::Node to;
};

class RelayTest : public ::testing::Test {
 protected:
  explicit RelayTest(ipxrelay::Settings settings = {})
      : relay(Address("127.0.0.1", 213),
              [this](std::span<const uint8_t> p, const sockaddr_in& to, in_addr) {
                out.push_back({Bytes(p.begin(), p.end()), ipx::NodeOf(to)});
              },
              settings, [this](const std::string& line) { log.push_back(line); }, ipxrelay::Cookies({1, 2})) {}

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
  // What went out to one address: datagrams and bytes.
  std::pair<size_t, size_t> BackTo(const sockaddr_in& station) const {
    std::pair<size_t, size_t> back{};
    for (auto& d : out)
      if (d.to == ipx::NodeOf(station)) ++back.first, back.second += d.packet.size();
    return back;
  }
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
  std::vector<ipx::Node> Receivers() const {
    std::vector<ipx::Node> nodes;
    for (auto& d : out) nodes.push_back(d.to);
    return nodes;
  }
};


// A registration keeps nothing: it is answered and pinged, and the station takes its place
// only with the ping's true answer.
TEST_F(RelayTest, AnswersARegistrationAndPingsItAndTakesTheStationOnlyWithTheAnswer) {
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
  EXPECT_EQ(relay.stations(), 0u) << "nothing kept before the answer";
  Register(b);
  EXPECT_NE(PingerOf(b), pinger) << "each address's pings name a token of their own";
  relay.Handle(PingAnswerFrom(b, pinger), b, now);
  EXPECT_EQ(relay.stations(), 0u) << "another address's token proves nothing";
  AnswerPing(a);
  EXPECT_EQ(relay.stations(), 1u);
  out.clear();
  Register(a);
  ASSERT_EQ(out.size(), 1u) << "a station of the relay registering again: answered only";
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
  Bytes shortPacket = PacketFrom(a, ipx::NodeOf(b));
  shortPacket.resize(29);
  Bytes wrongLength = PacketFrom(a, ipx::NodeOf(b));
  wrongLength.pop_back();
  struct Case { const char* what; Bytes packet; sockaddr_in from; } cases[] = {
      {"shorter than a header", shortPacket, a},
      {"length field does not match", wrongLength, a},
      {"empty", {}, a},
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

// What an attacker sends with the source of an address that never answers (a victim):
// no station hears of it, no place is taken, and the victim gets back one small datagram
// for each one sent (two for a registration: its answer and a ping), at most twice the bytes.
TEST_F(RelayTest, AForgedSourceGetsBackNoMoreThanItSentAndReachesNoStation) {
  RegisterAll();
  const sockaddr_in victim = Address("127.0.9.9", 7000);
  auto registration = ipx::BuildBareHeader({});
  struct Case { const char* what; std::vector<Bytes> sent; size_t mostDatagrams; } cases[] = {
      {"a registration", {Bytes(registration.begin(), registration.end())}, 2},
      {"a registration and a broadcast ping",
       {Bytes(registration.begin(), registration.end()),
        [&] { auto p = ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNode = ipx::NodeOf(victim)});
              return Bytes(p.begin(), p.end()); }()}, 3},
      {"an alert to all", {PacketFrom(victim, ipx::kBroadcastNode)}, 1},
      {"a packet to a station", {PacketFrom(victim, ipx::NodeOf(a))}, 1},
      {"an answer naming a guessed token", {PingAnswerFrom(victim, ipx::Node{1, 2, 3, 4, 5, 6})}, 1},
      {"a sign of life", {SignOfLifeFrom(victim)}, 1},
  };
  for (const Case& k : cases) {
    out.clear();
    size_t bytes = 0;
    for (const Bytes& datagram : k.sent) {
      relay.Handle(datagram, victim, now);
      bytes += datagram.size();
    }
    auto [datagrams, back] = BackTo(victim);
    EXPECT_EQ(datagrams, out.size()) << k.what << ": nothing went to a station";
    EXPECT_LE(datagrams, k.mostDatagrams) << k.what;
    EXPECT_LE(datagrams, 2 * k.sent.size()) << k.what;
    EXPECT_LE(back, 2 * bytes) << k.what;
    EXPECT_EQ(relay.stations(), 3u) << k.what;
  }
}

// A token is good for its slice and the next; an answer with the older one is taken and
// brings the station this slice's token, once.
TEST_F(RelayTest, ATokenIsGoodForItsSliceAndTheNextOnly) {
  Register(a);
  ipx::Node first = PingerOf(a);
  now += ipxrelay::kTokenSlice;
  out.clear();
  relay.Handle(PingAnswerFrom(a, first), a, now);
  EXPECT_EQ(relay.stations(), 1u) << "the slice before";
  ASSERT_EQ(out.size(), 1u) << "given this slice's token";
  ipx::Node second = PingerOf(a);
  EXPECT_NE(second, first);
  relay.Handle(PingAnswerFrom(a, first), a, now);
  EXPECT_EQ(out.size(), 1u) << "once a slice";

  Register(b);
  ipx::Node old = PingerOf(b);
  now += 2 * ipxrelay::kTokenSlice;
  relay.Handle(PingAnswerFrom(b, old), b, now);
  EXPECT_EQ(relay.stations(), 1u) << "two slices on, the token is stale";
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

// A station not proved for half the forget time is pinged, again at three quarters, and
// forgotten at its end. Signs of life to its token prove it without a ping; plain packets
// from its address (which anyone may forge) do not.
TEST_F(RelayLiveness, AStationIsPingedWhenUnprovedForHalfTheTimeAndForgottenAtItsEnd) {
  // a: answers once, then only sends; b: answers each ping; c: sends signs of life
  Register(c);
  ipx::Node token = PingerOf(c);
  RegisterAll();
  auto signToToken = [&] {
    auto h = ipx::BuildBareHeader({.destinationNode = token, .sourceNode = ipx::NodeOf(c)});
    relay.Handle(Bytes(h.begin(), h.end()), c, now);
  };
  for (auto time = 25s; time <= 49s; time += 24s) {
    At(time);
    relay.Handle(PacketFrom(a, ipx::NodeOf(b)), a, now);
    signToToken();
  }
  out.clear();
  At(50s);
  EXPECT_EQ(PingedStations(), (std::vector<ipx::Node>{ipx::NodeOf(a), ipx::NodeOf(b)})) << "c proved itself at 49 s";
  AnswerPing(b);
  out.clear();
  At(70s);
  signToToken();
  At(75s);
  EXPECT_EQ(PingedStations(), std::vector<ipx::Node>{ipx::NodeOf(a)});
  EXPECT_EQ(out.size(), 1u) << "pings only, one a step";
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode), a, now);
  At(99s);
  EXPECT_EQ(relay.stations(), 3u);
  At(100s);
  EXPECT_EQ(relay.stations(), 2u) << "a's own packets did not keep it";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000010FA1 forgotten: no answer from 127.0.0.1:4001 in 100 s (2 stations)");
  out.clear();
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), b, now);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(c)}) << "nothing goes to a forgotten station";
  EXPECT_EQ(SentTo(b), 0u);
}

// The relay forgot a station (or restarted): its next datagram brings a ping, whose
// answer takes it back; so does a station of the state file, pinged at the start.
TEST_F(RelayLiveness, AForgottenOrRecalledStationIsBackWithItsAnswer) {
  relay.Handle(SignOfLifeFrom(a), a, now);
  ASSERT_EQ(PingedStations(), std::vector<ipx::Node>{ipx::NodeOf(a)});
  AnswerPing(a);
  relay.Recall({b, {}}, now);
  relay.Recall({a, {}}, now);
  EXPECT_EQ(SentTo(b), 1u);
  EXPECT_EQ(SentTo(a), 1u) << "a station of the relay is not asked again";
  AnswerPing(b);
  EXPECT_EQ(relay.stations(), 2u);
  auto known = relay.KnownStations();
  ASSERT_EQ(known.size(), 2u);
  EXPECT_TRUE(ipx::SameAddress(known[0].address, a));
}

// An unreachable report may be forged: the station is pinged at once, once, and kept when
// it answers; one that does not answer is forgotten within seconds.
TEST_F(RelayLiveness, AnUnreachableReportIsAHintTheStationIsPingedAndForgottenOnlyWithoutAnswer) {
  RegisterAll();
  relay.Unreachable(b, now);
  relay.Unreachable(c, now);
  relay.Unreachable(c, now);
  relay.Unreachable(Address("127.0.0.9", 9), now);  // no station there: nothing happens
  EXPECT_EQ(PingedStations(), (std::vector<ipx::Node>{ipx::NodeOf(b), ipx::NodeOf(c)}));
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode), a, now);
  EXPECT_EQ(SentTo(b) + SentTo(c), 4u) << "still served meanwhile";
  At(1s);
  AnswerPing(b);
  At(2s);
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(log.back(), "ipxrelay: station 7F0000020FA1 forgotten: 127.0.0.2:4001 is unreachable and did not answer "
                        "(2 stations)");
  At(10s);
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(relay.statistics().forgottenUnreachable, 1u);
}

TEST_F(RelayLiveness, LogsStationsAndRefusedTrafficWithoutFloodingIt) {
  Register(a);
  EXPECT_TRUE(log.empty()) << "nothing kept, nothing said";
  AnswerPing(a);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: station 7F0000010FA1 registered from 127.0.0.1:4001 (1 stations)"});
  log.clear();
  const sockaddr_in stranger = Address("127.0.0.9", 5000);
  for (int i = 0; i < 5; ++i) relay.Handle(PacketFrom(stranger, ipx::NodeOf(a)), stranger, now);
  relay.Handle(PacketFrom(a, ipx::kBroadcastNode, 2000), a, now);
  relay.Handle(Bytes(10, 0), a, now);
  relay.Handle(PacketFrom(b, ipx::kBroadcastNode), a, now);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ipxrelay: refused a packet from 127.0.0.9:5000: that address has not proved itself",
                     "ipxrelay: refused a datagram from 127.0.0.1:4001: larger than the tunnel's largest packet (1424 bytes)",
                     "ipxrelay: refused a datagram from 127.0.0.1:4001: not one whole IPX packet",
                     "ipxrelay: refused a packet from 127.0.0.1:4001: its source node 7F0000010FA2 is not the sender's",
                 }));
  log.clear();
  now += 10s;
  relay.Handle(PacketFrom(stranger, ipx::NodeOf(a)), stranger, now);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused a packet from 127.0.0.9:5000: that address has not "
                                          "proved itself (and 4 more like it since)"});
  // Thousands of stations at once (a restart): ten lines, then one that counts the rest.
  log.clear();
  for (uint16_t port = 1; port <= 1000; ++port) {
    Register(Address("127.0.5.1", port));
    AnswerPing(Address("127.0.5.1", port));
  }
  EXPECT_EQ(log.size(), 10u);
  At(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) + 10s);
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log.back(), "ipxrelay: 990 more stations registered in 10 s, not logged one by one");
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
  EXPECT_EQ(log[0], "ipxrelay: statistics: 3 stations; since the start 6 datagrams received, 6 sent, 3 registrations "
                    "answered, 3 stations taken, 0 datagrams from unproved addresses answered with a ping, 0 stations "
                    "refused for want of a place, 0 broadcasts over the allowance, 0 other datagrams refused, 0 "
                    "stations forgotten silent, 0 unreachable, 9 datagrams dropped by the system");
}

class RelayLimits : public RelayTest {
 protected:
  RelayLimits()
      : RelayTest({.mostStations = 64, .forgetAfter = 100s, .verbose = false, .broadcastsPerSecond = 4,
                   .broadcastBurst = 8, .copiesPerSecond = 40}) {}
  // How many of the broadcasts went out.
  int Broadcasts(const sockaddr_in& from, int count) {
    int relayed = 0;
    for (int i = 0; i < count; ++i) {
      size_t before = out.size();
      relay.Handle(PacketFrom(from, ipx::kBroadcastNode), from, now);
      relayed += out.size() > before;
    }
    return relayed;
  }
};

// A station's broadcasts: a burst, then so many a second; a long quiet time gives no more
// than the burst.
TEST_F(RelayLimits, AStationsBroadcastsAreLimitedAndTheAllowanceRefillsUpToItsBurst) {
  RegisterAll();
  EXPECT_EQ(Broadcasts(a, 20), 8) << "the burst";
  now += 500ms;
  EXPECT_EQ(Broadcasts(a, 20), 2) << "half a second's worth";
  EXPECT_EQ(Broadcasts(b, 3), 3) << "another station's allowance is its own";
  now += 10s;
  EXPECT_EQ(Broadcasts(a, 20), 8) << "after 10 quiet seconds, the burst and no more";
  EXPECT_EQ(relay.statistics().overAllowance, 42u);
}

// The relay's own output of copies is bounded: it holds one station's whole burst to every
// other station, many stations' broadcasts together stop at it, and a second later
// broadcasts go out again.
TEST_F(RelayLimits, TheRelaysOutputOfCopiesIsBoundedAndBackWithinASecond) {
  RegisterAll();
  for (uint16_t port = 1; port <= 20; ++port) {
    Register(Address("127.0.6.1", port));
    AnswerPing(Address("127.0.6.1", port));
  }
  out.clear();
  EXPECT_EQ(Broadcasts(a, 8), 8) << "22 copies each: the burst of 8, 176 copies at once";
  EXPECT_EQ(out.size(), 8u * 22);
  EXPECT_EQ(Broadcasts(b, 5), 0) << "b's own allowance is full, the relay's is spent";
  now += 1s;
  EXPECT_EQ(Broadcasts(c, 5), 1) << "40 copies more a second later";
  EXPECT_EQ(relay.statistics().overAllowance, 9u);
}

// Broadcasts in quick succession to many stations all go out: an alert server's whole
// burst, at the relay's own figures, to 20,000 stations, where 300,000 copies a second
// alone would let one of them through at once. A storm on top of it still stops.
TEST(RelayOutput, AWholeBurstToTwentyThousandStationsGoesOutAtOnceAndAStormStillStops) {
  constexpr size_t kStations = 20000;
  std::map<ipx::Node, ipx::Node> pinger;  // station, the source of its last ping
  size_t copies = 0;
  ipxrelay::Relay relay(
      Address("127.0.0.1", 213),
      [&](std::span<const uint8_t> p, const sockaddr_in& to, in_addr) {
        Bytes packet(p.begin(), p.end());
        if (IsPing(packet)) pinger[ipx::NodeOf(to)] = ipx::NodeAt(packet, ipx::at::kSourceNode);
        copies += packet.size() > ipx::kHeaderSize;
      },
      {.mostStations = kStations, .verbose = false}, nullptr, ipxrelay::Cookies({1, 2}));
  ipxrelay::Clock::time_point now{};
  std::vector<sockaddr_in> stations;
  for (size_t i = 0; i < kStations; ++i) {
    sockaddr_in station = Address("127.8.0.1", static_cast<uint16_t>(1000 + i % 50000));
    station.sin_addr.s_addr = htonl(ntohl(station.sin_addr.s_addr) + static_cast<uint32_t>(i / 50));
    relay.Handle(ipx::BuildBareHeader({}), station, now);
    relay.Handle(PingAnswerFrom(station, pinger[ipx::NodeOf(station)]), station, now);
    stations.push_back(station);
  }
  ASSERT_EQ(relay.stations(), kStations);
  auto broadcasts = [&](const sockaddr_in& from, int count) {
    size_t before = copies;
    for (int i = 0; i < count; ++i)
      relay.Handle(PacketFrom(from, ipx::kBroadcastNode), from, now);
    return (copies - before) / (kStations - 1);
  };
  EXPECT_EQ(broadcasts(stations[0], int{ipxrelay::kDefaultBroadcastBurst}), ipxrelay::kDefaultBroadcastBurst);
  EXPECT_EQ(broadcasts(stations[1], 10), 0u) << "the storm of a second sender at the same moment";
  now += 1s;
  EXPECT_EQ(broadcasts(stations[1], 40), ipxrelay::kDefaultCopiesPerSecond / (kStations - 1))
      << "a second's worth of copies";
}

class RelayBound : public RelayTest {
 protected:
  RelayBound() : RelayTest({.mostStations = 2, .forgetAfter = 100s, .verbose = false}) {}
};

// With every place taken, a refused proof makes the relay ask the stations silent for a
// second or more whether they are there (at most once a second); the bound is said once
// until a place is free.
TEST_F(RelayBound, RefusesStationsBeyondItAsksTheSilentAndSaysSoOnceUntilAPlaceIsFree) {
  Register(a);
  AnswerPing(a);
  now += 60s;
  Register(b);
  AnswerPing(b);
  const sockaddr_in d = Address("127.0.0.3", 4001);
  for (const sockaddr_in& refused : {c, d}) Register(refused);
  const ipx::Node tokenOfC = PingerOf(c), tokenOfD = PingerOf(d);
  out.clear();
  relay.Handle(PingAnswerFrom(c, tokenOfC), c, now);
  relay.Handle(PingAnswerFrom(d, tokenOfD), d, now);
  relay.Handle(PingAnswerFrom(c, tokenOfC), c, now);
  EXPECT_EQ(SentTo(c) + SentTo(d), 0u);
  EXPECT_EQ(Receivers(), std::vector<ipx::Node>{ipx::NodeOf(a)}) << "a, silent for 60 s, is asked, once";
  EXPECT_TRUE(IsPing(out[0].packet));
  EXPECT_EQ(relay.stations(), 2u);
  EXPECT_EQ(log, std::vector<std::string>{"ipxrelay: refused the registration from 127.0.0.2:4001: 2 stations, the "
                                          "most this relay serves; further ones are refused unreported until a "
                                          "station is forgotten"});
  relay.Unreachable(a, now);
  relay.Sweep(now + ipxrelay::kUnreachableGrace);
  relay.Handle(PingAnswerFrom(c, tokenOfC), c, now);
  EXPECT_EQ(relay.stations(), 2u) << "c took a's place";
  relay.Handle(PingAnswerFrom(d, tokenOfD), d, now);
  EXPECT_EQ(log.size(), 2u) << "reached again, said again";
}

}  // namespace

namespace {

// The token's keyed hash is SipHash-2-4: the reference vectors (key 00..0F, message 00..).
TEST(RelayToken, TheKeyedHashIsSipHash24) {
  const std::array<uint64_t, 2> key = {0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  uint8_t message[15];
  for (int i = 0; i < 15; ++i) message[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(ipxrelay::KeyedHash(key, message, 0), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(ipxrelay::KeyedHash(key, message, 1), 0x74f839c593dc67fdull);
  EXPECT_EQ(ipxrelay::KeyedHash(key, message, 15), 0xa129ca6149be45e5ull);
}

}  // namespace
