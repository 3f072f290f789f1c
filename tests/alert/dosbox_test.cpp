// DOSBox on loopback: its own tunnelling server with our stations and vignet-send, and
// DOSBox as a station of our relay. Each test starts DOSBox, which takes seconds.
#include <gtest/gtest.h>

#include <algorithm>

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

// DOSBox as a station of a relay that forgets quickly: it only listens for several forget
// times, answering the relay's pings, and is still there to ping our stations afterwards.
TEST(EndToEnd, TheRelayKeepsADosboxStationThatOnlyListens) {
  std::string dosbox = FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  IpxRelayProgram relay({"--forget-after", "1", "--verbose"});
  ASSERT_FALSE(relay.server().empty());
  BothStations stations(relay.server());
  ASSERT_NO_FATAL_FAILURE(stations.Start());
  Lines lines;
  ASSERT_EQ(Send(relay.server(), {"--socket", "0x8717", "--wait", "0.3", "who is there"}, &lines), 0);
  ASSERT_EQ(lines.size(), 1u);

  // DOSBox waits, silent, until the test leaves GO.TXT on its drive, then pings.
  TempDir drive;
  drive.Write("wait.bat", "@echo off\r\n:wait\r\nrescan > nul\r\nif not exist GO.TXT goto wait\r\n"
                          "ipxnet ping > ping.txt\r\n");
  std::string port = relay.server().substr(relay.server().rfind(':') + 1);
  std::string conf = drive.Write("client.conf", "[ipx]\nipx=true\n[autoexec]\nmount c " + drive.path() +
                                                    "\nc:\nipxnet connect 127.0.0.1 " + port +
                                                    "\ncall wait.bat\nexit\n");
  // Its output goes nowhere: a pipe nobody reads while it waits would stop the emulator.
  ChildProcess client({"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/null 2>&1", dosbox, "-conf", conf},
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + drive.path()});
  Lines log;
  auto registrations = [&] {
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find(" registered from ") != std::string::npos; });
  };
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       registrations() < 4 && std::chrono::steady_clock::now() < deadline;)
    if (auto line = relay.process().ReadLine(100ms)) log.push_back(*line);
  ASSERT_EQ(registrations(), 4) << "both stations, vignet-send, DOSBox";
  std::string dosboxNode = log.back().substr(std::string("ipxrelay: station ").size(), 12);
  for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;)
    if (auto line = relay.process().ReadLine(100ms)) log.push_back(*line);
  drive.Write("GO.TXT", "go\r\n");
  Lines ignored;
  client.Finish(&ignored, 40s);

  for (const std::string& line : log)
    EXPECT_EQ(line.find(dosboxNode + " forgotten"), std::string::npos) << line;
  std::string ping = drive.Read("PING.TXT");
  std::string dosPort = std::to_string(std::stoul(lines[0].substr(8, 4), nullptr, 16));
  EXPECT_NE(ping.find("Response from 127.0.0.1, port " + dosPort + " "), std::string::npos) << ping;
}

}  // namespace
