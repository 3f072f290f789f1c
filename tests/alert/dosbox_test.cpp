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

// The relay program with a test station on each interface, and the UDP port of each as
// their answers to vignet-send name it.
struct RelayWithStations {
  explicit RelayWithStations(std::vector<std::string> options = {})
      : relay(std::move(options)), stations(relay.server()) {}
  void Start() {
    ASSERT_FALSE(relay.server().empty());
    ASSERT_NO_FATAL_FAILURE(stations.Start());
    for (auto [socket, port] : {std::pair{"0x8717", &dosPort}, std::pair{"0x8716", &windowsPort}}) {
      Lines lines;
      ASSERT_EQ(Send(relay.server(), {"--socket", socket, "--wait", "0.5", "who is there"}, &lines), 0);
      ASSERT_EQ(lines.size(), 1u);
      *port = std::to_string(std::stoul(lines[0].substr(8, 4), nullptr, 16));
    }
  }
  IpxRelayProgram relay;
  BothStations stations;
  std::string dosPort, windowsPort;
};

// DOSBox as a station of the relay, running commands on a drive of the test's own. Its
// output goes nowhere: a pipe that nobody reads while it runs would stop the emulator.
std::unique_ptr<ChildProcess> StartDosboxStation(const std::string& dosbox, const std::string& server,
                                                 const TempDir& drive, const std::string& commands) {
  std::string port = server.substr(server.rfind(':') + 1);
  std::string conf = drive.Write("client.conf", "[ipx]\nipx=true\n[autoexec]\nmount c " + drive.path() +
                                                    "\nc:\nipxnet connect 127.0.0.1 " + port + "\n" + commands +
                                                    "exit\n");
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/null 2>&1", dosbox, "-conf", conf},
      std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + drive.path()});
}

bool PingListed(const std::string& ping, const std::string& port) {
  return ping.find("Response from 127.0.0.1, port " + port + " ") != std::string::npos;
}

// DOSBox as a client of the relay: its ping lists our stations. It is a station from its
// answer to the relay's ping, a moment after it connects (what it sends before is not
// relayed): it pings once the relay has said that it took it.
TEST(EndToEnd, DosboxsPingListsTheStations) {
  std::string dosbox = FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  RelayWithStations site({"--verbose"});
  ASSERT_NO_FATAL_FAILURE(site.Start());
  TempDir drive;
  drive.Write("wait.bat", "@echo off\r\n:wait\r\nrescan > nul\r\nif not exist GO.TXT goto wait\r\n"
                          "ipxnet ping > ping.txt\r\n");
  auto client = StartDosboxStation(dosbox, site.relay.server(), drive, "call wait.bat\n");
  int taken = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 30s; taken < 5 && std::chrono::steady_clock::now() < deadline;)
    if (auto line = site.relay.process().ReadLine(100ms); line && line->find(" registered from ") != std::string::npos)
      ++taken;
  ASSERT_EQ(taken, 5) << "both stations, vignet-send twice, DOSBox";
  drive.Write("GO.TXT", "go\r\n");
  Lines ignored;
  client->Finish(&ignored, 40s);
  std::string ping = drive.Read("PING.TXT");
  EXPECT_TRUE(PingListed(ping, site.dosPort)) << ping;
  EXPECT_TRUE(PingListed(ping, site.windowsPort)) << ping;
}

// DOSBox as a station of a relay that forgets quickly: it only listens for several forget
// times, answering the relay's pings, and is still there to ping our stations afterwards.
TEST(EndToEnd, TheRelayKeepsADosboxStationThatOnlyListens) {
  std::string dosbox = FindDosbox();
  if (dosbox.empty()) GTEST_SKIP() << "dosbox is not installed";
  RelayWithStations site({"--forget-after", "1", "--verbose"});
  ASSERT_NO_FATAL_FAILURE(site.Start());
  // DOSBox waits, silent, until the test leaves GO.TXT on its drive, then pings.
  TempDir drive;
  drive.Write("wait.bat", "@echo off\r\n:wait\r\nrescan > nul\r\nif not exist GO.TXT goto wait\r\n"
                          "ipxnet ping > ping.txt\r\n");
  auto client = StartDosboxStation(dosbox, site.relay.server(), drive, "call wait.bat\n");

  Lines log;
  auto registrations = [&] {
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find(" registered from ") != std::string::npos; });
  };
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       registrations() < 5 && std::chrono::steady_clock::now() < deadline;)
    if (auto line = site.relay.process().ReadLine(100ms)) log.push_back(*line);
  ASSERT_EQ(registrations(), 5) << "both stations, vignet-send twice, DOSBox";
  std::string dosboxNode = log.back().substr(std::string("ipxrelay: station ").size(), 12);
  for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;)
    if (auto line = site.relay.process().ReadLine(100ms)) log.push_back(*line);
  drive.Write("GO.TXT", "go\r\n");
  Lines ignored;
  client->Finish(&ignored, 40s);

  for (const std::string& line : log) EXPECT_EQ(line.find(dosboxNode + " forgotten"), std::string::npos) << line;
  std::string ping = drive.Read("PING.TXT");
  EXPECT_TRUE(PingListed(ping, site.dosPort)) << ping;
  EXPECT_TRUE(PingListed(ping, site.windowsPort)) << ping;
}

}  // namespace
