// End to end on loopback: the relay program or DOSBox's own tunnelling server, the DOS
// client itself and a test station on the Windows interface, and vignet-send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "tests/alert/child_process.h"
#include "tests/alert/dos_client_station.h"
#include "tests/alert/packet_builder.h"
#include "tests/alert/stations.h"
#include "tests/alert/tunnel_servers.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using test::DosboxServer;
using test::FindDosbox;
using test::IpxRelayProgram;
using test::Lines;
using test::Send;

// An answer line of vignet-send: NODE SOCKET result=R.
struct Answer {
  std::string node, socket, result;
};

std::optional<Answer> ParseAnswer(const std::string& line) {
  std::istringstream words(line);
  Answer answer;
  std::string extra;
  if (!(words >> answer.node >> answer.socket >> answer.result) || (words >> extra)) return std::nullopt;
  if (!ipx::ParseNode(answer.node) || answer.node.find_first_of("abcdef") != std::string::npos) return std::nullopt;
  if (!answer.result.starts_with("result=")) return std::nullopt;
  answer.result.erase(0, 7);
  return answer;
}

// A test station on each interface, registered on one server.
struct BothStations {
  explicit BothStations(const std::string& server) : setting(server) {}
  void Start() {
    ASSERT_EQ(dos.Start(), 0);
    ASSERT_EQ(windows.Start(), 0);
  }
  test::ServerSetting setting;
  test::DosClientStation dos;
  test::WindowsStation windows;
};

// Both stations on the server: each found by a broadcast, then reached alone.
void AlertBothStations(const std::string& server) {
  BothStations stations(server);
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  auto& [setting, dos, windows] = stations;

  std::string nodes[2];
  const char* sockets[2] = {"0x8717", "0x8716"};
  for (int i = 0; i < 2; ++i) {
    Lines lines;
    EXPECT_EQ(Send(server, {"--socket", sockets[i], "--to", "all", "--wait", "1", "To every station"}, &lines), 0);
    ASSERT_EQ(lines.size(), 1u) << sockets[i];
    auto answer = ParseAnswer(lines[0]);
    ASSERT_TRUE(answer) << lines[0];
    EXPECT_EQ(answer->socket, sockets[i]);
    EXPECT_EQ(answer->result, "1");
    nodes[i] = answer->node;
  }
  EXPECT_NE(nodes[0], nodes[1]);

  for (int i = 0; i < 2; ++i) {
    Lines lines;
    EXPECT_EQ(Send(server, {"--socket", sockets[i], "--to", nodes[i], "To you alone"}, &lines), 0);
    EXPECT_EQ(lines, Lines{nodes[i] + " " + sockets[i] + " result=1"});
  }
  Lines none;
  EXPECT_EQ(Send(server, {"--socket", "0x8716", "--to", nodes[0], "--wait", "0.5", "wrong socket"}, &none), 1);
  EXPECT_TRUE(none.empty());

  EXPECT_EQ(dos.texts.All(), (Lines{"To every station", "To you alone"}));
  EXPECT_EQ(windows.texts.All(), (Lines{"To every station", "To you alone"}));
}

TEST(EndToEnd, ThroughTheRelay) {
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty()) << "ipxrelay did not say where it listens";
  AlertBothStations(relay.server());

  Lines none;
  test::SilentPort nobody;
  EXPECT_EQ(Send(nobody.text(), {"--wait", "0.5", "no server there"}, &none), 2);
  EXPECT_EQ(Send(relay.server(), {"--socket", "zz", "bad socket"}, &none), 2);
  EXPECT_TRUE(none.empty());
}

TEST(EndToEnd, ThroughDosboxsTunnellingServer) {
  std::string dosbox = FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  DosboxServer server(dosbox);
  ASSERT_TRUE(server.running()) << "DOSBox's server did not come up";
  AlertBothStations(server.server());
}

// DOSBox as a client of the relay: its ping lists our stations.
TEST(EndToEnd, DosboxsPingListsTheStations) {
  std::string dosbox = FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  BothStations stations(relay.server());
  ASSERT_NO_FATAL_FAILURE(stations.Start());

  Lines lines;
  ASSERT_EQ(Send(relay.server(), {"--socket", "0x8717", "--wait", "1", "who is there"}, &lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  Lines windowsLines;
  ASSERT_EQ(Send(relay.server(), {"--socket", "0x8716", "--wait", "1", "who is there"}, &windowsLines), 0);
  ASSERT_EQ(windowsLines.size(), 1u);
  auto portOf = [](const std::string& line) { return std::to_string(std::stoul(line.substr(8, 4), nullptr, 16)); };

  test::TempDir drive;
  std::string port = relay.server().substr(relay.server().rfind(':') + 1);
  std::string conf = drive.Write("client.conf", "[ipx]\nipx=true\n[autoexec]\nmount c " + drive.path() +
                                                    "\nc:\nipxnet connect 127.0.0.1 " + port +
                                                    "\nipxnet ping > ping.txt\nexit\n");
  test::ChildProcess client({dosbox, "-conf", conf},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + drive.path()});
  Lines ignored;
  client.Finish(&ignored, 40s);
  std::string ping = drive.Read("PING.TXT");
  EXPECT_NE(ping.find("Response from 127.0.0.1, port " + portOf(lines[0]) + " "), std::string::npos) << ping;
  EXPECT_NE(ping.find("Response from 127.0.0.1, port " + portOf(windowsLines[0]) + " "), std::string::npos) << ping;
}

// Straight from a peer on the relay: packets that are not alerts get no answer, alerts
// with wrong markers or checksum do, and the stations keep listening throughout.
TEST(EndToEnd, OnlyAlertsAreAnsweredWhateverTheirFraming) {
  IpxRelayProgram relay;
  ASSERT_FALSE(relay.server().empty());
  BothStations stations(relay.server());
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  auto peer = ipx::Tunnel::Connect(*ipx::ResolveServer(relay.server()));
  ASSERT_TRUE(peer);

  auto answersWithin = [&](std::chrono::milliseconds wait) {
    int answers = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline)
      if (auto p = peer->Receive(50); p && ipx::DestinationSocket(*p) == test::kServerSocket) ++answers;
    return answers;
  };
  auto broadcast = [&](const std::string& frame) {
    for (uint16_t socket : {uint16_t{0x8717}, uint16_t{0x8716}}) {
      auto packet = test::PacketWithFrame(frame, ipx::kBroadcastNode, socket);
      std::copy(peer->node().begin(), peer->node().end(), packet.begin() + ipx::at::kSourceNode);
      ASSERT_TRUE(peer->Send(packet));
    }
  };

  broadcast(test::RawFrame(2, std::string("1\0", 2), "\x01"));
  EXPECT_EQ(answersWithin(400ms), 0) << "a client general packet is not answered";

  std::string frame = test::AlertFrame("framing ignored");
  frame[0] = 0;
  frame[8 + 15] ^= 0xFF;
  frame[9 + 15] = 0;
  broadcast(frame);
  EXPECT_EQ(answersWithin(600ms), 2);
  EXPECT_EQ(stations.dos.texts.All(), Lines{"framing ignored"});
  EXPECT_EQ(stations.windows.texts.All(), Lines{"framing ignored"});
}

}  // namespace
