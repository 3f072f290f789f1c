// A station stays registered: a server that has forgotten it or gone is noticed, and the
// station registers again, without flooding a server that is down and without registering
// again while the server knows it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipx/driver.h"
#include "platform/ipx/tunnel.h"
#include "tests/ipx/blocks.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ECB2 = ipx::BasicECB<2>;

constexpr uint16_t kSocket = 0x8717;

// A station on the driver with a listen posted on its socket, and the lines its driver says.
struct Station {
  explicit Station(const sockaddr_in& server) : driver(ipx::Driver::Start(server)) {
    if (!driver) return;
    driver->SetReporter([this](const std::string& line) { lines.push_back(line); });
    uint16_t socket = kSocket;
    driver->OpenSocket(&socket, false);
    Listen();
  }
  void Listen() {
    ecb.socketNumber = ipx::PacketOrder(kSocket);
    ecb.fragmentCount = 1;
    ecb.fragmentDescriptor[0] = {buffer, sizeof buffer};
    ipx::ListenBlock(*driver, ecb, nullptr);
  }
  std::unique_ptr<ipx::Driver> driver;
  ECB2 ecb{};
  uint8_t buffer[576]{};
  std::vector<std::string> lines;
};

// How long until a packet that a peer on the server sends to the station every 100 ms
// reaches it, the station's driver serviced meanwhile as a program does; nothing when it
// has not within the wait.
std::optional<Clock::duration> UntilReached(Station& station, const sockaddr_in& server, Clock::duration wait) {
  const auto start = Clock::now();
  std::unique_ptr<ipx::Tunnel> peer;
  auto nextSend = start;
  while (Clock::now() - start < wait) {
    if (!peer) peer = ipx::Tunnel::Connect(server, 100ms);
    if (peer && Clock::now() >= nextSend) {
      peer->Send(test::PacketTo(peer->node(), station.driver->node(), kSocket));
      nextSend = Clock::now() + 100ms;
    }
    if (peer) peer->Receive(0);
    station.driver->ServiceEvents(20);
    if (station.ecb.inUseFlag == 0) return Clock::now() - start;
  }
  return std::nullopt;
}

struct RestartCase {
  const char* name;
  std::chrono::milliseconds down;  // how long the relay is away before it is back
  bool stateFile;                  // the relay keeps its table across the restart
  Clock::duration within;
  std::vector<std::string> said;  // by the station's driver ("%s": the server)
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class RelayRestart : public ::testing::TestWithParam<RestartCase> {};

// The relay ends and starts again on its port. With its state file it asks the stations
// of its last run to prove themselves at once, and the station is reached within a second
// without noticing anything (its keep-alive as it is, every 25 s). Without one, and away
// for seconds, the station finds the port closed, registers again and says so (its
// keep-alive shortened to keep the test short).
TEST_P(RelayRestart, TheStationIsReachedAgainSoonAfterTheRelayIsBack) {
  const RestartCase& c = GetParam();
  test::TempDir dir;
  ipxrelay::Settings settings;
  if (c.stateFile) settings.stateFile = dir.Path("stations");
  auto relay = std::make_unique<test::LoopbackRelay>(0, settings);
  ASSERT_TRUE(relay->running());
  const uint16_t port = relay->port();
  const sockaddr_in server = relay->address();
  Station station(server);
  ASSERT_TRUE(station.driver);
  if (!c.stateFile) station.driver->SetKeepAlive({.signOfLifeAfter = 750ms, .signsOfLifeUnanswered = 3});
  ASSERT_TRUE(UntilReached(station, server, 2s)) << "reached before the restart";
  station.Listen();

  relay.reset();
  for (auto end = Clock::now() + c.down; Clock::now() < end;) station.driver->ServiceEvents(20);
  relay = std::make_unique<test::LoopbackRelay>(port, settings);
  ASSERT_TRUE(relay->running()) << "the port was taken meanwhile";
  auto reached = UntilReached(station, server, 8s);
  ASSERT_TRUE(reached) << "never reached again";
  EXPECT_LT(*reached, c.within);
  std::vector<std::string> said;
  for (const std::string& line : c.said) {
    auto at = line.find("%s");
    said.push_back(line.substr(0, at) + relay->text() + line.substr(at + 2));
  }
  EXPECT_EQ(station.lines, said);
}

INSTANTIATE_TEST_SUITE_P(
    Downtimes, RelayRestart,
    ::testing::Values(RestartCase{"RestartedWithItsStateFile", 0ms, true, 1s, {}},
                      RestartCase{"AwayForFourSecondsWithout", 4000ms, false, 5s,
                                  {"no answer from the IPX tunnel server at %s; registering again",
                                   "registered again with the IPX tunnel server at %s"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A server of the test's own: it answers registrations (while it answers at all) and
// sends every other packet back to the station of its destination node, as a tunnel
// server does with a packet to the sender's own node; it counts the registrations.
class CountingServer {
 public:
  CountingServer() : thread_([this] { Serve(); }) {}
  ~CountingServer() {
    stop_ = true;
    thread_.join();
  }
  const sockaddr_in& address() const { return port_.address(); }
  int registrations() const { return registrations_; }
  void StopAnswering() { answering_ = false; }

 private:
  void Serve() {
    uint8_t datagram[1500];
    while (!stop_) {
      pollfd ready{port_.fd(), POLLIN, 0};
      if (::poll(&ready, 1, 20) != 1) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      auto got = ::recvfrom(port_.fd(), datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < ipx::kHeaderSize) continue;
      std::span<const uint8_t> packet(datagram, static_cast<size_t>(got));
      ipx::Node to = ipx::NodeAt(packet, ipx::at::kDestinationNode);
      if (to == ipx::Node{}) ++registrations_;
      if (!answering_) continue;
      if (to == ipx::Node{}) {
        auto answer = ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(from)});
        ::sendto(port_.fd(), answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
      } else if (to == ipx::NodeOf(from)) {
        ::sendto(port_.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
      }
    }
  }

  test::SilentPort port_;
  std::atomic<bool> stop_{false}, answering_{true};
  std::atomic<int> registrations_{0};
  std::thread thread_;
};

void Service(Station& station, Clock::duration time) {
  for (auto end = Clock::now() + time; Clock::now() < end;) station.driver->ServiceEvents(20);
}

// A server that knows the station answers its signs of life (DOSBox's does): in 5 s of
// silence on the tunnel, signs of life every 0.75 s, the station registers no second time.
TEST(Registration, NotAgainWhileTheServerKnowsTheStation) {
  CountingServer server;
  Station station(server.address());
  ASSERT_TRUE(station.driver);
  station.driver->SetKeepAlive({.signOfLifeAfter = 750ms, .signsOfLifeUnanswered = 3});
  Service(station, 5s);
  EXPECT_EQ(server.registrations(), 1);
  EXPECT_TRUE(station.lines.empty());
}

// A server that stops answering is asked again and again, but never more often than
// every 2 s (give or take a quarter) once the first retries have passed: in 10 s of
// silence, 3 s to notice it (the keep-alive shortened for the test) and then at once,
// after 0.5, 1 and 2 s and then every 2 s.
TEST(Registration, AServerThatDoesNotAnswerIsNotFlooded) {
  CountingServer server;
  Station station(server.address());
  ASSERT_TRUE(station.driver);
  station.driver->SetKeepAlive({.signOfLifeAfter = 750ms, .signsOfLifeUnanswered = 3});
  server.StopAnswering();
  Service(station, 10s);
  int again = server.registrations() - 1;
  EXPECT_GE(again, 4);
  EXPECT_LE(again, 7);
  ASSERT_EQ(station.lines.size(), 1u) << "lost once, never back";
}

}  // namespace
