// DOSBox on loopback: its own tunnelling server with our stations and vignet-send, and
// DOSBox as a station of our relay. Each test starts DOSBox, which takes seconds.
#include <gtest/gtest.h>

#include "tests/alert/network.h"

namespace {

using namespace test;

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

  TempDir drive;
  std::string port = relay.server().substr(relay.server().rfind(':') + 1);
  std::string conf = drive.Write("client.conf", "[ipx]\nipx=true\n[autoexec]\nmount c " + drive.path() +
                                                    "\nc:\nipxnet connect 127.0.0.1 " + port +
                                                    "\nipxnet ping > ping.txt\nexit\n");
  ChildProcess client({dosbox, "-conf", conf},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + drive.path()});
  Lines ignored;
  client.Finish(&ignored, 40s);
  std::string ping = drive.Read("PING.TXT");
  EXPECT_NE(ping.find("Response from 127.0.0.1, port " + portOf(lines[0]) + " "), std::string::npos) << ping;
  EXPECT_NE(ping.find("Response from 127.0.0.1, port " + portOf(windowsLines[0]) + " "), std::string::npos) << ping;
}

}  // namespace
