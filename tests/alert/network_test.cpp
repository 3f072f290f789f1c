// End to end on loopback: the relay program, the DOS client itself and a test station on
// the Windows interface, and vignet-send; the relay under a flood and with stations that
// go away.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/alert/network.h"
#include "tests/alert/packet_builder.h"

namespace {

using namespace test;

TEST(EndToEnd, ThroughTheRelay) {
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty()) << "ipxrelay did not say where it listens";
  AlertBothStations(relay.server());

  Lines none;
  SilentPort nobody;
  EXPECT_EQ(Send(nobody.text(), {"--wait", "0.5", "no server there"}, &none), 2);
  EXPECT_EQ(Send(relay.server(), {"--socket", "zz", "bad socket"}, &none), 2);
  EXPECT_TRUE(none.empty());
}

// Straight from a peer on the relay: packets that are not alerts get no answer, alerts
// with wrong markers or checksum do, and the stations keep listening throughout.
TEST(EndToEnd, OnlyAlertsAreAnsweredWhateverTheirFraming) {
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  BothStations stations(relay.server());
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  auto peer = ipx::Tunnel::Connect(relay.address());
  auto marker = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(peer && marker);

  auto broadcast = [&](const std::string& frame) {
    for (uint16_t socket : {uint16_t{0x8717}, uint16_t{0x8716}}) {
      auto packet = PacketWithFrame(frame, ipx::kBroadcastNode, socket);
      std::copy(peer->node().begin(), peer->node().end(), packet.begin() + ipx::at::kSourceNode);
      ASSERT_TRUE(peer->Send(packet));
    }
  };
  broadcast(RawFrame(2, std::string("1\0", 2), "\x01"));  // a client general packet: no answer
  std::string frame = AlertFrame("framing ignored");
  frame[0] = 0;
  frame[8 + 15] ^= 0xFF;
  frame[9 + 15] = 0;
  // The Windows client posts its listen again only at its next timer tick, so an alert
  // right behind the first packet may find none: it is sent until both have shown one.
  auto shown = [&] { return !stations.dos.texts.All().empty() && !stations.windows.texts.All().empty(); };
  for (auto deadline = std::chrono::steady_clock::now() + 5s; !shown() && std::chrono::steady_clock::now() < deadline;) {
    broadcast(frame);
    for (int i = 0; i < 20 && !shown(); ++i) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(shown());

  // Each station takes its packets in order and answers before it keeps the text, and the
  // relay keeps the order of what reaches it: a packet sent now comes to the peer after
  // every answer the stations gave.
  auto last = PacketWithFrame("marker", peer->node(), kServerSocket);
  std::copy(marker->node().begin(), marker->node().end(), last.begin() + ipx::at::kSourceNode);
  ASSERT_TRUE(marker->Send(last));
  size_t answers = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    auto p = peer->Receive(100);
    if (!p || ipx::DestinationSocket(*p) != kServerSocket) continue;
    if (ipx::NodeAt(*p, ipx::at::kSourceNode) == marker->node()) break;
    ++answers;
  }
  Lines dosTexts = stations.dos.texts.All(), windowsTexts = stations.windows.texts.All();
  EXPECT_EQ(answers, dosTexts.size() + windowsTexts.size()) << "each alert answered, the client general packet not";
  for (const Lines& texts : {dosTexts, windowsTexts})
    for (const std::string& text : texts) EXPECT_EQ(text, "framing ignored");
}

// Stations that read nothing after they have proved themselves, so that every broadcast
// costs the relay a send to each: each registers and answers the relay's ping.
std::vector<std::unique_ptr<SilentPort>> RegisterListeners(const sockaddr_in& relay, int count) {
  std::vector<std::unique_ptr<SilentPort>> listeners;
  auto send = [&relay](const SilentPort& from, std::span<const uint8_t> datagram) {
    ::sendto(from.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&relay), sizeof relay);
  };
  for (int i = 0; i < count; ++i) {
    listeners.push_back(std::make_unique<SilentPort>());
    ipx::Node own = ipx::NodeOf(listeners.back()->address());
    send(*listeners.back(), ipx::BuildBareHeader({}));
    uint8_t got[64];
    for (int datagram = 0; datagram < 2; ++datagram) {  // the answer, then the ping
      pollfd ready{listeners.back()->fd(), POLLIN, 0};
      if (::poll(&ready, 1, 2000) != 1 || ::recv(listeners.back()->fd(), got, sizeof got, 0) != ipx::kHeaderSize)
        break;
    }
    ipx::Node token = ipx::NodeAt(std::span<const uint8_t>(got, ipx::kHeaderSize), ipx::at::kSourceNode);
    send(*listeners.back(), ipx::BuildBareHeader({.destinationNode = token, .sourceNode = own}));
  }
  return listeners;
}

TEST(RelayProgram, EndsAtOnceOnATerminationSignalUnderAFlood) {
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  auto listeners = RegisterListeners(relay.address(), 64);
  auto flooder = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(flooder);
  auto packet = PacketWithFrame(AlertFrame("flood"), ipx::kBroadcastNode, 0x8717);
  std::copy(flooder->node().begin(), flooder->node().end(), packet.begin() + ipx::at::kSourceNode);
  std::atomic<bool> flooding{true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      while (flooding) flooder->Send(packet);
    });
  pollfd relayed{listeners.back()->fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&relayed, 1, 5000), 1) << "the flood reaches the stations (a station's allowance of it)";

  ASSERT_EQ(::kill(relay.process().pid(), SIGTERM), 0);
  Lines lines;
  EXPECT_EQ(relay.process().Finish(&lines, 2s), 0) << "ended, and normally";
  flooding = false;
  for (auto& t : threads) t.join();
}

// With a short forget time: vignet-send's station, gone after its run, is forgotten; the
// two alert clients, which only listen, stay however long they are silent.
TEST(RelayProgram, ForgetsTheStationsThatWentAwayAndKeepsTheListeningOnes) {
  IpxRelayProgram relay({"--forget-after", "0.4", "--verbose"});
  ASSERT_FALSE(relay.server().empty());
  BothStations stations(relay.server());
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  Lines answers;
  ASSERT_EQ(Send(relay.server(), {"--wait", "0.2", "who is there"}, &answers), 0);  // the DOS client
  ASSERT_EQ(answers.size(), 1u);

  Lines log;
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    auto line = relay.process().ReadLine(100ms);
    if (line) log.push_back(*line);
    if (line && line->find(" forgotten: ") != std::string::npos) break;
  }
  ASSERT_EQ(log.size(), 4u) << "three registrations, then one station forgotten";
  for (int i = 0; i < 3; ++i) EXPECT_NE(log[i].find(" registered from 127.0.0.1:"), std::string::npos) << log[i];
  std::string sender = log[2].substr(std::string("ipxrelay: station ").size(), 12);
  EXPECT_TRUE(log[3].starts_with("ipxrelay: station " + sender + " forgotten: no answer from 127.0.0.1:")) << log[3];
  EXPECT_TRUE(log[3].ends_with(" in 0.4 s (2 stations)")) << "no answer to its pings after its end";

  // A second and a half later, three forget times, both clients still answer and nobody else
  // has been forgotten.
  std::this_thread::sleep_for(1500ms);
  for (const char* socket : {"0x8717", "0x8716"}) {
    Lines later;
    EXPECT_EQ(Send(relay.server(), {"--socket", socket, "--wait", "0.3", "still there?"}, &later), 0);
    EXPECT_EQ(later.size(), 1u) << socket;
  }
  while (auto line = relay.process().ReadLine(0ms)) EXPECT_EQ(line->find(" forgotten: "), std::string::npos) << *line;
}

}  // namespace

namespace {

// The relay as the service runs it: without the right to force a buffer beyond the system's
// limit. Asked for more than the limit, it says what it got; the statistics line comes on
// SIGUSR1 and at its end.
TEST(RelayProgram, SaysTheReceiveBufferItGotAndWritesItsStatistics) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  std::ifstream limitFile("/proc/sys/net/core/rmem_max");
  long limit = 0;
  ASSERT_TRUE(limitFile >> limit);
  long asked = limit / (1 << 20) + 2;  // in MB, beyond the limit
  std::vector<std::string> command = {Program("ipxrelay"), "--port", "0", "--receive-buffer", std::to_string(asked)};
  if (::geteuid() == 0)
    command.insert(command.begin(), {"/usr/bin/setpriv", "--inh-caps=-net_admin", "--bounding-set=-net_admin"});
  ChildProcess relay(command);
  auto said = relay.ReadLine(5s);
  ASSERT_TRUE(said);
  EXPECT_EQ(*said, "ipxrelay: receive buffer of " + std::to_string(limit / 1024) + " KB, not the " +
                       std::to_string(asked * 1024) +
                       " KB asked for: the system allows no more (net.core.rmem_max); answers to a broadcast may be "
                       "dropped");
  auto listening = relay.ReadLine(5s);
  ASSERT_TRUE(listening && listening->starts_with("ipxrelay: listening on 127.0.0.1:"));
  ASSERT_EQ(::kill(relay.pid(), SIGUSR1), 0);
  auto statistics = relay.ReadLine(5s);
  ASSERT_TRUE(statistics);
  EXPECT_TRUE(statistics->starts_with("ipxrelay: statistics: 0 stations; since the start 0 datagrams received"))
      << *statistics;
  ASSERT_EQ(::kill(relay.pid(), SIGTERM), 0);
  Lines rest;
  EXPECT_EQ(relay.Finish(&rest, 5s), 0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(rest[0].starts_with("ipxrelay: statistics: ")) << "and at its end";
}

}  // namespace
