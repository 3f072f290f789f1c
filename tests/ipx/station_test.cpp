// A station on the tunnel: registration, what it accepts, how listens complete, sockets
// held for the machine, and the answer to the tunnel's ping.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ipx/driver.h"
#include "platform/ipx/tunnel.h"
#include "tests/ipx/blocks.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/wait_until.h"

namespace {

using test::Bytes;
using test::PacketTo;
using ECB2 = ipx::BasicECB<2>;

class StationTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test waits on a relay that never
  // started.
  void SetUp() override { ASSERT_TRUE(relay.running()); }

  // Receives on a tunnel until a packet for the given socket comes (or a second passes).
  static std::optional<Bytes> ReceiveFor(ipx::Tunnel& tunnel, uint16_t socket) {
    // The deadline is looked at only between receives, so the wait can run past one second by the
    // length of one Receive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
      // Packets for other sockets are dropped, not kept for a later call. The match is copied into
      // Bytes, so the result does not depend on anything the tunnel holds.
      if (auto p = tunnel.Receive(100); p && ipx::DestinationSocket(*p) == socket) return Bytes(p->begin(), p->end());
    }
    return std::nullopt;
  }

  // A driver with socket 0x8717 open, and a peer station to send to it.
  void StartStationAndPeer() {
    driver = ipx::Driver::Start(relay.address());
    peer = ipx::Tunnel::Connect(relay.address());
    // A failed ASSERT returns from this helper alone. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on to use null pointers.
    ASSERT_TRUE(driver && peer);
    uint16_t socket = 0x8717;
    ASSERT_EQ(driver->OpenSocket(&socket, false), ipx::kSuccess);
  }

  // Up to 5 s: each service returns as soon as a packet came, so a count of them is no time.
  static void PumpUntil(ipx::Driver& driver, const ECB2& ecb) {
    auto done = [&] {
      if (ecb.inUseFlag) driver.ServiceEvents(20);
      return !ecb.inUseFlag;
    };
    test::WaitUntil(done, std::chrono::seconds(5), std::chrono::milliseconds(0));
  }

  // Members are destroyed in reverse order, so the peer and the driver are gone before the relay
  // they talk to.
  test::LoopbackRelay relay;
  std::unique_ptr<ipx::Driver> driver;
  std::unique_ptr<ipx::Tunnel> peer;
};

TEST_F(StationTest, RegistrationGivesTheStationItsAddressAsNode) {
  auto tunnel = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(tunnel);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(tunnel->descriptor(), reinterpret_cast<sockaddr*>(&local), &length);
  // Only the port is wanted from getsockname: a socket bound to no particular interface can report
  // the wildcard address there, while the node must carry the loopback address the server sees.
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(tunnel->node(), ipx::NodeOf(local));
}

TEST_F(StationTest, RegistrationGivesUpWhenTheServerDoesNotAnswer) {
  // The port is bound, so requests arrive and queue, but nothing answers them. This is a different
  // case from a closed port, where the system itself can report a refusal.
  test::SilentPort nobody;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ipx::Tunnel::Connect(nobody.address(), std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  char buffer[64];
  // The read does not wait: the request has to be queued already by the time Connect gives up. 30
  // bytes is the size of a bare header.
  EXPECT_GE(::recv(nobody.fd(), buffer, sizeof buffer, MSG_DONTWAIT), 30) << "it did ask";
}

// A tunnel server of the test's own on a socket: it answers the registration as the test
// says, from a thread, and then stays or goes away.
class ScriptedServer {
 public:
  // kStays keeps the port bound until the object is destroyed; kGoesAway gives it up as soon as
  // the thread has dealt with the first request.
  enum After { kStays, kGoesAway };
  // The thread waits up to three seconds for one datagram and passes its sender's address to the
  // script, which then decides what to send back. Without a request the script never runs. A
  // script that captures by reference needs its captures to outlive this object.
  explicit ScriptedServer(std::function<void(int fd, const sockaddr_in& station)> script, After after = kStays)
      : port_(std::make_unique<test::SilentPort>()), address_(port_->address()), thread_([this, script, after] {
          char request[64];
          sockaddr_in station{};
          socklen_t length = sizeof station;
          pollfd ready{port_->fd(), POLLIN, 0};
          if (::poll(&ready, 1, 3000) == 1 &&
              ::recvfrom(port_->fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&station), &length) > 0)
            script(port_->fd(), station);
          // Runs even when no request came. Dropping the port from inside the thread is what lets
          // later datagrams from the station be refused.
          if (after == kGoesAway) port_.reset();
        }) {}
  // The thread uses port_, so it has to finish before the members go; destroying a std::thread
  // that is still joinable would also end the process. If no station ever asks, this can wait out
  // the three-second poll.
  ~ScriptedServer() { thread_.join(); }
  const sockaddr_in& address() const { return address_; }

 private:
  // The order of these members matters, since they are initialised in it: the address is copied
  // out while the port surely exists, and the thread starts last because it uses port_ and may
  // reset it. After that, address() reads only the copy.
  std::unique_ptr<test::SilentPort> port_;
  sockaddr_in address_;
  std::thread thread_;
};

// The result of sendto is not looked at; a datagram that was not sent shows up as a failed
// expectation in the test that needed it.
void SendTo(int fd, const sockaddr_in& to, std::span<const uint8_t> datagram) {
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

TEST_F(StationTest, RegistrationTakesTheServersAnswerByItsFormAndNothingSentBeforeIt) {
  // Loopback with port 0x1234, picked without regard to the station's real port, so finding it in
  // node() shows that the node was taken from the answer and not worked out from the station's own
  // socket.
  const ipx::Node given = {0x7F, 0, 0, 1, 0x12, 0x34};
  ScriptedServer server([&](int fd, const sockaddr_in& station) {
    // The address of a port bound just for this line, not of the port this server answers from.
    auto serverNode = ipx::NodeOf(test::SilentPort().address());
    // Each of the four decoys misses the form of an answer in one way: sent to the broadcast node,
    // sent to socket 0x4000, carrying a checksum other than 0xFFFF, or 576 bytes long instead of a
    // bare header.
    auto ping = ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNode = serverNode});
    auto otherSockets = ipx::BuildBareHeader({.destinationNode = given, .destinationSocket = 0x4000});
    auto checksummed = ipx::BuildBareHeader({.destinationNode = given});
    ipx::WriteBig16(checksummed, ipx::at::kChecksum, 0x1234);
    Bytes longer = PacketTo(serverNode, given, ipx::kEchoSocket, 576);
    for (std::span<const uint8_t> before : {std::span<const uint8_t>(ping), std::span<const uint8_t>(otherSockets),
                                           std::span<const uint8_t>(checksummed), std::span<const uint8_t>(longer)})
      SendTo(fd, station, before);
    // The real answer goes last, so taking any decoy would end the registration too early. Its
    // source network of 1 must not stand in the way.
    SendTo(fd, station, ipx::BuildBareHeader({.destinationNode = given, .sourceNetwork = 1, .sourceNode = serverNode}));
  });
  auto tunnel = ipx::Tunnel::Connect(server.address());
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(tunnel->node(), given);
}

TEST_F(StationTest, RegistrationEndsAtOnceWhenNothingListensOnTheServersPort) {
  sockaddr_in closed = test::SilentPort().address();  // bound a moment ago, free now
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ipx::Tunnel::Connect(closed, std::chrono::seconds(5)));
  // Four seconds lies below the five allowed to Connect, so passing means that the refusal ended
  // the attempt and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "it did not wait the whole time";
}

TEST_F(StationTest, AServerThatGoesAwayIsNoticed) {
  ScriptedServer server(
      [](int fd, const sockaddr_in& station) {
        // Gives the station its own address as node, so the registration succeeds before the port
        // is closed.
        SendTo(fd, station, ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station)}));
      },
      ScriptedServer::kGoesAway);
  auto tunnel = ipx::Tunnel::Connect(server.address());
  ASSERT_TRUE(tunnel);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // UDP has no connection to lose: a closed port is noticed only when a datagram sent to it is
  // turned back. Each round therefore sends before it receives, and the flag is polled because the
  // refusal may take a moment.
  while (!tunnel->serverGone() && std::chrono::steady_clock::now() < deadline) {
    tunnel->Send(PacketTo(tunnel->node(), ipx::kBroadcastNode, 0x8717));
    tunnel->Receive(50);
  }
  EXPECT_TRUE(tunnel->serverGone());
}

TEST_F(StationTest, DatagramsFromAnyoneButTheServerAreIgnored) {
  auto station = ipx::Tunnel::Connect(relay.address());
  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(station && peer);
  // A whole, well-addressed packet, but straight from another socket, not through the server.
  test::SilentPort stranger;
  // Names the peer's node as its source, so only the address the datagram really came from tells
  // it from a relayed packet.
  Bytes forged = PacketTo(peer->node(), station->node(), 0x8717);
  sockaddr_in to = ipx::AddressOfNode(station->node());
  ASSERT_EQ(::sendto(stranger.fd(), forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            576);
  // Then one through the server: it is the first packet the station takes.
  Bytes relayed = PacketTo(peer->node(), station->node(), 0x8717);
  // Byte 100 lies in the data, past the 30-byte header. It marks the relayed packet, which is
  // otherwise built from the same arguments as the forged one, so the comparison below tells which
  // of them was taken.
  relayed[100] = 0xEE;
  ASSERT_TRUE(peer->Send(relayed));
  auto got = station->Receive(1000);
  while (got && ipx::DestinationSocket(*got) == ipx::kEchoSocket) got = station->Receive(1000);  // the tunnel's own
  ASSERT_TRUE(got);
  EXPECT_EQ(Bytes(got->begin(), got->end()), relayed);
}

TEST_F(StationTest, AListenTakesThePacketIntoItsFragmentsAndNotesTheSender) {
  ASSERT_NO_FATAL_FAILURE(StartStationAndPeer());

  // Room is first + second. 30+20 holds 50 of 576 bytes, so the packet is cut and the code is an
  // overflow; 10+556 is just ten bytes short. In 10+566 the header itself is split over both
  // fragments. A 100-byte packet in 576 bytes of room is still a success.
  struct Case { uint16_t first, second; size_t packet; uint8_t code; } cases[] = {
      {30, 546, 576, ipx::kSuccess}, {30, 546, 100, ipx::kSuccess}, {30, 20, 576, ipx::kPacketOverflow},
      {10, 566, 576, ipx::kSuccess}, {10, 556, 576, ipx::kPacketOverflow}};
  for (const Case& c : cases) {
    Bytes first(c.first, 0xAA), second(c.second, 0xAA);  // what an earlier packet left
    ECB2 ecb{};
    test::Describe(ecb, 0x8717, {{first.data(), c.first}, {second.data(), c.second}});
    ASSERT_EQ(ipx::ListenBlock(*driver, ecb, nullptr), ipx::kSuccess);
    // The listen returns at once and the block stays in use until a packet completes it; its
    // buffers belong to the driver until then.
    EXPECT_NE(ecb.inUseFlag, 0);

    Bytes packet = PacketTo(peer->node(), driver->node(), 0x8717, c.packet);
    ASSERT_TRUE(peer->Send(packet));
    PumpUntil(*driver, ecb);
    ASSERT_EQ(ecb.inUseFlag, 0);
    EXPECT_EQ(ecb.completionCode, c.code);
    Bytes joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    // The smaller of room and packet: 50 for the 30+20 case, 100 for the short packet, which
    // leaves 476 bytes that must be zero.
    size_t taken = std::min(joined.size(), packet.size());
    EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + taken, joined.begin())) << c.first << "+" << c.second;
    // The room a short packet leaves is cleared: nothing of the earlier packet is read again.
    EXPECT_TRUE(std::all_of(joined.begin() + taken, joined.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(ipx::Node(std::to_array(ecb.immediateAddress)), peer->node());
  }
}

TEST_F(StationTest, PacketsForASocketWithoutAListenAreLost) {
  ASSERT_NO_FATAL_FAILURE(StartStationAndPeer());
  ASSERT_TRUE(peer->Send(PacketTo(peer->node(), driver->node(), 0x8717)));
  // The packet is taken off the tunnel and counted although no block is waiting for it.
  EXPECT_EQ(driver->ServiceEvents(500), 1);

  Bytes buffer(576, 0);
  ECB2 ecb{};
  test::Describe(ecb, 0x8717, {{buffer.data(), 576}});
  ASSERT_EQ(ipx::ListenBlock(*driver, ecb, nullptr), ipx::kSuccess);
  driver->ServiceEvents(100);
  EXPECT_NE(ecb.inUseFlag, 0) << "the earlier packet was not kept for a later listen";
  EXPECT_EQ(driver->Cancel(&ecb), ipx::kSuccess);
  EXPECT_EQ(ecb.inUseFlag, 0);
  EXPECT_EQ(ecb.completionCode, ipx::kCancelled);
  // The first cancel already gave the block back, so a second one finds nothing to cancel.
  EXPECT_EQ(driver->Cancel(&ecb), ipx::kNotInUse);
}

TEST_F(StationTest, SendsGoOutAsOneWholePacketFromTheStation) {
  // These locals hide the fixture's members of the same names. No socket is opened on this driver:
  // the send from 0x8716 works without one.
  auto driver = ipx::Driver::Start(relay.address());
  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(driver && peer);
  ipx::IPXHeader header{};
  header.length = 576;
  header.packetType = 4;
  std::memcpy(header.destination.node, peer->node().data(), 6);
  // The socket field is high byte first, so 0x40 in the first byte and zero in the second make
  // socket 0x4000.
  header.destination.socket[0] = 0x40;
  uint8_t data[546];
  // The pattern wraps at 256 (i = 86 gives 258, stored as 2) and repeats only every 256 bytes, so
  // shifted or misplaced data would not compare equal.
  for (int i = 0; i < 546; ++i) data[i] = static_cast<uint8_t>(i * 3);
  ECB2 ecb{};
  test::Describe(ecb, 0x8716, {{&header, 30}, {data, 546}});
  EXPECT_EQ(ipx::SendBlock(*driver, ecb), ipx::kSuccess);
  EXPECT_EQ(ecb.inUseFlag, 0);
  EXPECT_EQ(ecb.completionCode, ipx::kSuccess);

  auto got = ReceiveFor(*peer, 0x4000);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 576u);
  EXPECT_EQ(ipx::ReadBig16(*got, ipx::at::kLength), 576) << "high byte first on the wire";
  EXPECT_EQ(ipx::ReadBig16(*got, ipx::at::kChecksum), 0xFFFF);
  EXPECT_EQ((*got)[ipx::at::kPacketType], 4);
  EXPECT_EQ(ipx::NodeAt(*got, ipx::at::kSourceNode), driver->node());
  EXPECT_EQ(ipx::SourceSocket(*got), 0x8716);
  EXPECT_TRUE(std::equal(data, data + 546, got->begin() + 30));
  EXPECT_EQ(header.length, 576) << "the program's header is left as it was";
}

TEST_F(StationTest, APacketOfTheWrongSizeIsNotSent) {
  auto driver = ipx::Driver::Start(relay.address());
  ASSERT_TRUE(driver);
  uint8_t big[600] = {};
  // The sizes lie just outside the permitted 30 to 576 on either side, with 600 further out.
  for (uint16_t size : {uint16_t{29}, uint16_t{577}, uint16_t{600}}) {
    ECB2 ecb{};
    test::Describe(ecb, 0x8716, {{big, size}});
    ipx::SendBlock(*driver, ecb);
    EXPECT_EQ(ecb.completionCode, ipx::kMalformedPacket) << size;
  }
  // 30 + 546 is a permitted total, so the null address of the second fragment is the only ground
  // for refusal.
  ECB2 missing{};
  test::Describe(missing, 0x8716, {{big, 30}, {nullptr, 546}});
  ipx::SendBlock(*driver, missing);
  EXPECT_EQ(missing.completionCode, ipx::kMalformedPacket);
}

TEST_F(StationTest, ALongLivedSocketIsHeldForTheWholeMachine) {
  // Two drivers in one process stand for two programs on the machine; the second argument of
  // OpenSocket asks for a long-lived socket.
  auto resident = ipx::Driver::Start(relay.address());
  auto second = ipx::Driver::Start(relay.address());
  ASSERT_TRUE(resident && second);
  uint16_t socket = 0x8717;
  ASSERT_EQ(resident->OpenSocket(&socket, true), ipx::kSuccess);
  EXPECT_EQ(resident->OpenSocket(&socket, true), ipx::kSocketAlreadyOpen);
  EXPECT_EQ(second->OpenSocket(&socket, true), ipx::kSocketAlreadyOpen);
  EXPECT_EQ(second->OpenSocket(&socket, false), ipx::kSocketAlreadyOpen);
  uint16_t other = 0x8716;
  EXPECT_EQ(second->OpenSocket(&other, false), ipx::kSuccess);
  EXPECT_EQ(resident->OpenSocket(&other, true), ipx::kSuccess) << "a short-lived socket holds nothing for the machine";

  ASSERT_EQ(resident->CloseSocket(0x8717), ipx::kSuccess);
  EXPECT_EQ(second->OpenSocket(&socket, true), ipx::kSuccess);
  // The second driver holds the socket by now, but closing looks only at what this driver has
  // open.
  EXPECT_EQ(resident->CloseSocket(0x8717), ipx::kSocketNotOpen);
}

TEST_F(StationTest, TheDriverPicksASocketWhenAskedForNone) {
  auto driver = ipx::Driver::Start(relay.address());
  ASSERT_TRUE(driver);
  // Zero asks the driver to choose, and the choice is written back. The first socket is still open
  // at the second call, so the two must differ.
  uint16_t first = 0, second = 0;
  ASSERT_EQ(driver->OpenSocket(&first, false), ipx::kSuccess);
  ASSERT_EQ(driver->OpenSocket(&second, false), ipx::kSuccess);
  EXPECT_GE(first, 0x4000);
  EXPECT_NE(first, second);
}

TEST_F(StationTest, TheRelayKeepsServingAfterDatagramsItCannotUse) {
  test::SilentPort sender;
  const sockaddr_in& to = relay.address();
  Bytes shortHeader(29, 0xFF), wrongLength = PacketTo({}, {}, 2, 100), huge(60000, 0x02);
  // Makes the length field say 99 in a datagram of 100 bytes. The huge one disagrees too: its
  // field reads 0x0202, which is 514, not 60000. The other two are shorter than a header.
  wrongLength[3] = 99;
  for (const Bytes& datagram : {Bytes{}, shortHeader, wrongLength, huge})
    ::sendto(sender.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  auto station = ipx::Tunnel::Connect(relay.address(), std::chrono::milliseconds(500));
  auto peer = ipx::Tunnel::Connect(relay.address(), std::chrono::milliseconds(500));
  ASSERT_TRUE(station && peer);
  ASSERT_TRUE(peer->Send(PacketTo(peer->node(), station->node(), 0x8717)));
  EXPECT_TRUE(ReceiveFor(*station, 0x8717));
}

// Neither has read its socket since it registered: the relay's first ping, answered
// while registering, is what let broadcasts reach it; nothing else is left waiting.
TEST_F(StationTest, AStationGetsBroadcastsFromTheMomentItHasRegistered) {
  auto station = ipx::Tunnel::Connect(relay.address());
  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(station && peer);
  EXPECT_FALSE(station->Receive(100)) << "the ping was answered while registering";
  ASSERT_TRUE(peer->Send(PacketTo(peer->node(), ipx::kBroadcastNode, 0x8717)));
  EXPECT_TRUE(ReceiveFor(*station, 0x8717));
}

TEST_F(StationTest, AnswersTheTunnelsBroadcastPing) {
  auto driver = ipx::Driver::Start(relay.address());
  auto pinger = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(driver && pinger);
  // The destination socket is left at its default, the echo socket, which together with the
  // broadcast node makes this a ping.
  ASSERT_TRUE(pinger->Send(ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNode = pinger->node()})));
  EXPECT_EQ(driver->ServiceEvents(1000), 1);
  auto answer = ReceiveFor(*pinger, ipx::kEchoSocket);
  ASSERT_TRUE(answer);
  // The answer is compared byte for byte: a bare header with the two nodes exchanged and nothing
  // added.
  auto expected = ipx::BuildBareHeader({.destinationNode = pinger->node(), .sourceNode = driver->node()});
  EXPECT_EQ(*answer, Bytes(expected.begin(), expected.end()));
}

}  // namespace

namespace {

// A relay on every address (as the service runs it), reached at a second loopback address:
// what it sends leaves from that address, so that a station connected to it takes it, and
// two stations on two of the relay's addresses reach each other.
TEST(RelayOnEveryAddress, AnswersFromTheAddressTheDatagramCameTo) {
  test::LoopbackRelay relay(0, {}, "0.0.0.0");
  ASSERT_TRUE(relay.running());
  sockaddr_in secondary = relay.address();
  ::inet_pton(AF_INET, "127.0.0.2", &secondary.sin_addr);
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  auto request = ipx::BuildBareHeader({});
  ASSERT_EQ(::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&secondary), sizeof secondary),
            static_cast<ssize_t>(request.size()));
  for (int answer = 0; answer < 2; ++answer) {  // the registration's answer and the ping
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 2000), 1);
    uint8_t got[64];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ASSERT_EQ(::recvfrom(fd, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &length), ipx::kHeaderSize);
    EXPECT_TRUE(ipx::SameAddress(from, secondary)) << ipx::AddressText(from);
  }
  ::close(fd);

  // Whole stations: a broadcast from one reaches the other, each on its own address of the relay.
  sockaddr_in primary = relay.address();
  primary.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto a = ipx::Tunnel::Connect(primary), b = ipx::Tunnel::Connect(secondary);
  ASSERT_TRUE(a && b) << "a connected socket takes only what comes from the address it sent to";
  ASSERT_TRUE(a->Send(PacketTo(a->node(), ipx::kBroadcastNode, 0x8717)));
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        auto p = b->Receive(100);
        return p && ipx::DestinationSocket(*p) == 0x8717;
      },
      std::chrono::seconds(2), std::chrono::milliseconds(0)));
}

}  // namespace
