// The two program interfaces: the DOS driver's entry point and the Windows library.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/ipx/ipxpack.h"
#include "platform/ipx/nwipxspx.h"
#include "platform/ipx/tunnel.h"
#include "tests/ipx/blocks.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

// Exercises both interfaces inside the test process, against a relay on loopback with a second
// tunnel connection playing the other station. Most cases follow one path: put the server setting
// in place, initialise, open a socket, post a listen, let the peer send a marked packet, then read
// the mark back from the listen's buffer. The DOS cases move the driver on themselves through
// ServiceEvents, while the Windows cases only watch the in-use flag, since reception there goes on
// without them. State outlives a single call on both sides, so each fixture releases it after
// every test.
extern char** environ;

namespace {

// A packet whose data bytes all carry one mark.
test::Bytes MarkedPacket(const ipx::Node& from, uint16_t socket, uint8_t mark) {
  // Addressed to the broadcast node, so the sender need not know the receiver's node; only the
  // socket selects the listen.
  test::Bytes packet = test::PacketTo(from, ipx::kBroadcastNode, socket);
  std::fill(packet.begin() + ipx::kHeaderSize, packet.end(), mark);
  return packet;
}

// Runs the probe program (a second process of the same machine) and returns its status.
int ProbeOpen(const char* socket, const char* type) {
  const char* argv[] = {IPX_SOCKET_PROBE, socket, type, nullptr};
  pid_t pid = 0;
  // A failed spawn gives -1, which cannot be mistaken for the two results the tests expect, 0 for
  // an opened socket and 0xFF for a refused one.
  if (::posix_spawn(&pid, IPX_SOCKET_PROBE, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return test::ExitCode(test::WaitWithDeadline(pid, std::chrono::seconds(20)));
}

// The routine is a plain function that gets nothing but the ECB, so what it records has to be
// static. Those records survive from test to test: a test that counts calls sets the counter to 0
// before it posts its listen.
class DosDriver : public ::testing::Test {
 protected:
  void TearDown() override { ipxdos::RestartMachine(); }

  using Listen = test::PacketBlock<ipxdos::ECB>;

  static inline int calls = 0;
  static inline ipxdos::ECB* calledWith = nullptr;
  // Starts at a value other than 0, so that a 0 found later shows that the routine ran and saw the
  // flag already down.
  static inline uint8_t flagWhenCalled = 0xAA;
  static void Routine(ipxdos::ECB* ecb) {
    ++calls;
    calledWith = ecb;
    flagWhenCalled = ecb->inUseFlag;
  }
  // Services the driver until it has taken the given number of packets (or 3 s have passed).
  static void PumpPackets(int packets) {
    // ServiceEvents gives -1 without a driver; the max turns that into 0, so an error never adds
    // to the packets still awaited. With 1 awaited, a result of -1 leaves 1 and a result of 1 ends
    // the loop. Running out of time is not reported here, so callers check the effects themselves.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         packets > 0 && std::chrono::steady_clock::now() < end;)
      packets -= std::max(ipxdos::ServiceEvents(10), 0);
  }
};

TEST_F(DosDriver, WithoutATunnelThereIsNoDriverAndEveryCallGives0xF0) {
  // No setting, and a documentation address that no host has (nothing asks a resolver).
  for (const char* setting : {"", "192.0.2.1:213"}) {
    test::ServerSetting server(setting);
    EXPECT_EQ(ipxdos::IPXInitialize(), 0xF0) << setting;
    EXPECT_EQ(ipxdos::IPXLocation, nullptr);
    uint16_t socket = ipx::PacketOrder(0x8717);
    EXPECT_EQ(ipxdos::IPXOpenSocket(&socket, 0xFF), 0xF0);
    // A refused open leaves the caller's socket number as it was.
    EXPECT_EQ(socket, ipx::PacketOrder(0x8717));
    ipxdos::ECB ecb{};
    for (uint16_t function : {3, 4, 6}) EXPECT_EQ(ipxdos::_IPXPacket(&ecb, function), 0xF0) << function;
    EXPECT_EQ(ipxdos::ServiceEvents(0), -1);
  }
}

TEST_F(DosDriver, AServerThatDoesNotAnswerMeansNoDriver) {
  test::SilentPort nobody;
  test::ServerSetting server(nobody.text());
  EXPECT_EQ(ipxdos::IPXInitialize(), 0xF0);
}

TEST_F(DosDriver, TheEventServiceRoutineRunsOnceForEachCompletedListen) {
  test::LoopbackRelay relay;
  test::ServerSetting server(relay.text());
  ASSERT_EQ(ipxdos::IPXInitialize(), 0);
  ASSERT_NE(ipxdos::IPXLocation, nullptr);
  uint16_t socket = ipx::PacketOrder(0x8717);
  ASSERT_EQ(ipxdos::IPXOpenSocket(&socket, 0xFF), 0);
  EXPECT_EQ(socket, ipx::PacketOrder(0x8717));

  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(peer);
  Listen listen(0x8717, Routine);
  calls = 0;
  ASSERT_EQ(ipxdos::IPXListenForPacket(&listen.ecb), 0);
  EXPECT_NE(listen.ecb.inUseFlag, 0);

  // Learn our node from a first packet, then send two: only one listen is posted.
  ipx::Node self{};
  ASSERT_TRUE(peer->Send(MarkedPacket(peer->node(), 0x8717, 0x11)));
  PumpPackets(1);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(calledWith, &listen.ecb);
  // The flag is lowered before the routine is called, not after it returns.
  EXPECT_EQ(flagWhenCalled, 0);
  EXPECT_EQ(listen.ecb.completionCode, 0);
  // On reception the driver fills in the immediate address with the node the packet came from.
  EXPECT_EQ(ipx::Node(std::to_array(listen.ecb.immediateAddress)), peer->node());
  EXPECT_EQ(listen.buffer[0], 0x11);
  std::memcpy(self.data(), listen.header.destination.node, 6);

  ASSERT_TRUE(peer->Send(MarkedPacket(peer->node(), 0x8717, 0x22)));
  PumpPackets(1);  // the driver has taken the packet: only then is the count worth reading
  EXPECT_EQ(calls, 1) << "no listen was posted again";

  // The same ECB is posted again. Finding 0x33 in the buffer afterwards, not 0x22, shows that the
  // packet which met no listen was dropped rather than kept for the next one.
  ASSERT_EQ(ipxdos::IPXListenForPacket(&listen.ecb), 0);
  ASSERT_TRUE(peer->Send(MarkedPacket(peer->node(), 0x8717, 0x33)));
  PumpPackets(1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(listen.buffer[0], 0x33);
}

TEST_F(DosDriver, CancelEndsAListenWithoutItsRoutine) {
  test::LoopbackRelay relay;
  test::ServerSetting server(relay.text());
  ASSERT_EQ(ipxdos::IPXInitialize(), 0);
  uint16_t socket = ipx::PacketOrder(0x8717);
  ASSERT_EQ(ipxdos::IPXOpenSocket(&socket, 0), 0);
  // The listen carries a routine on purpose: without one, a count of 0 after the cancel would
  // prove nothing.
  Listen listen(0x8717, Routine);
  calls = 0;
  ASSERT_EQ(ipxdos::IPXListenForPacket(&listen.ecb), 0);
  EXPECT_EQ(ipxdos::IPXCancelEvent(&listen.ecb), 0);
  EXPECT_EQ(listen.ecb.inUseFlag, 0);
  EXPECT_EQ(listen.ecb.completionCode, ipx::kCancelled);
  EXPECT_EQ(calls, 0);
  // The listen is no longer pending, so a second cancel has nothing to end and must report
  // failure.
  EXPECT_NE(ipxdos::IPXCancelEvent(&listen.ecb), 0);
}

TEST_F(DosDriver, ASecondProcessCannotOpenTheSocketAResidentOneHolds) {
  test::LoopbackRelay relay;
  test::ServerSetting server(relay.text());
  ASSERT_EQ(ipxdos::IPXInitialize(), 0);
  // This probe must also give the socket up when it exits, or the open below would fail.
  EXPECT_EQ(ProbeOpen("8717", "FF"), 0) << "free before the resident copy opens it";
  uint16_t socket = ipx::PacketOrder(0x8717);
  ASSERT_EQ(ipxdos::IPXOpenSocket(&socket, 0xFF), 0);
  EXPECT_EQ(ProbeOpen("8717", "FF"), 0xFF);
  EXPECT_EQ(ProbeOpen("8717", "0"), 0xFF);
  // The hold is on one socket number, not on the driver as a whole.
  EXPECT_EQ(ProbeOpen("8716", "FF"), 0);
  ipxdos::RestartMachine();
  EXPECT_EQ(ProbeOpen("8717", "FF"), 0) << "free once the holder is gone";
}

TEST(WindowsLibraryAlone, WithoutATunnelItCannotBeInitialised) {
  test::ServerSetting server("");
  uint32_t task = 0;
  EXPECT_EQ(nwipxspx::IPXInitialize(&task, 1, 576), 0xF0);
  uint16_t socket = ipx::PacketOrder(0x8716);
  EXPECT_NE(nwipxspx::IPXOpenSocket(task, &socket, 0), 0);
  EXPECT_NE(nwipxspx::IPXSPXDeinit(task), 0);
}

// The library initialised on a relay of the test's own.
class WindowsLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(nwipxspx::IPXInitialize(&task, 1, 576), 0); }
  // Tests that release the library themselves make this a second release, which merely returns an
  // error that is ignored here.
  void TearDown() override { nwipxspx::IPXSPXDeinit(task); }  // also after a failed check
  test::LoopbackRelay relay;
  // Declared after the relay because it takes its address from it; members are initialised in
  // order of declaration.
  test::ServerSetting server{relay.text()};
  uint32_t task = 0;
};

// The program never gives the library time here, as in a modal loop that does not call
// IPXRelinquishControl: the reception still completes.
TEST_F(WindowsLibrary, FillsTheReceiveBuffersOnItsOwn) {
  EXPECT_NE(task, 0u);
  uint16_t socket = ipx::PacketOrder(0x8716);
  ASSERT_EQ(nwipxspx::IPXOpenSocket(task, &socket, 0), 0);

  test::PacketBlock<nwipxspx::ECB> block(0x8716);
  auto& ecb = block.ecb;
  auto& buffer = block.buffer;
  auto& header = block.header;
  ASSERT_EQ(nwipxspx::IPXListenForPacket(task, &ecb), 0);
  EXPECT_NE(ecb.inUseFlag, 0);

  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send(MarkedPacket(peer->node(), 0x8716, 0x5A)));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ecb.inUseFlag && std::chrono::steady_clock::now() < deadline) {
  }
  // The buffer and header are read only once the flag is down; if the deadline passed first, the
  // test stops here.
  ASSERT_EQ(ecb.inUseFlag, 0);
  EXPECT_EQ(buffer[0], 0x5A);
  // The last data byte: a 576-byte packet less the 30-byte header leaves 546, indexes 0 to 545.
  EXPECT_EQ(buffer[545], 0x5A);
  EXPECT_EQ(std::memcmp(header.source.node, peer->node().data(), 6), 0);

  uint8_t hop[6] = {};
  uint16_t transportTime = 0;
  // The peer is on the same network, so the local target for its address is its own node, with no
  // router between.
  EXPECT_EQ(nwipxspx::IPXGetLocalTarget(task, reinterpret_cast<const uint8_t*>(&header.source), hop, &transportTime), 0);
  EXPECT_EQ(std::memcmp(hop, peer->node().data(), 6), 0);
  EXPECT_GT(transportTime, 0);

  EXPECT_EQ(nwipxspx::IPXCloseSocket(task, socket), 0);
  EXPECT_NE(nwipxspx::IPXCloseSocket(task, socket), 0);
  EXPECT_EQ(nwipxspx::IPXSPXDeinit(task), 0);
  EXPECT_NE(nwipxspx::IPXSPXDeinit(task), 0);
}

// At rest the library's thread sleeps on the tunnel: a packet that comes after a long
// quiet still completes the listen at once, and releasing the library wakes the thread
// to stop rather than waiting for its sleep to end.
TEST_F(WindowsLibrary, ItsThreadAsleepAtRestWakesForAPacketAndToStop) {
  uint16_t socket = ipx::PacketOrder(0x8716);
  ASSERT_EQ(nwipxspx::IPXOpenSocket(task, &socket, 0), 0);
  test::PacketBlock<nwipxspx::ECB> block(0x8716);
  ASSERT_EQ(nwipxspx::IPXListenForPacket(task, &block.ecb), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NE(block.ecb.inUseFlag, 0);

  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Send(MarkedPacket(peer->node(), 0x8716, 0x3C)));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (block.ecb.inUseFlag && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(block.ecb.inUseFlag, 0);
  EXPECT_EQ(block.buffer[0], 0x3C);

  const auto released = std::chrono::steady_clock::now();
  EXPECT_EQ(nwipxspx::IPXSPXDeinit(task), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(1));
  // The new task replaces the released one, and TearDown releases it.
  ASSERT_EQ(nwipxspx::IPXInitialize(&task, 1, 576), 0) << "the library starts again after a release";
}

TEST_F(WindowsLibrary, SendsFromItsTaskWithTheFlagDownWhenDone) {
  uint16_t socket = ipx::PacketOrder(0x8716);
  ASSERT_EQ(nwipxspx::IPXOpenSocket(task, &socket, 0), 0);
  auto peer = ipx::Tunnel::Connect(relay.address());
  ASSERT_TRUE(peer);

  test::PacketBlock<nwipxspx::ECB> block(0x8716);
  std::memcpy(block.header.destination.node, peer->node().data(), 6);
  // Socket numbers travel high byte first, so 0x40 in the first byte makes 0x4000, the number
  // awaited below.
  block.header.destination.socket[0] = 0x40;
  std::memset(block.buffer, 0x77, sizeof block.buffer);
  auto& ecb = block.ecb;
  EXPECT_EQ(nwipxspx::IPXSendPacket(task, &ecb), 0);
  EXPECT_EQ(ecb.inUseFlag, 0);
  std::optional<std::span<const uint8_t>> got;
  // Packets for other sockets are read and passed over. The wait may end with nothing or with such
  // a packet in hand, which is why the condition is checked again afterwards.
  test::WaitUntil([&] { return (got = peer->Receive(100)) && ipx::DestinationSocket(*got) == 0x4000; },
                  std::chrono::seconds(1), std::chrono::milliseconds(0));
  ASSERT_TRUE(got && ipx::DestinationSocket(*got) == 0x4000);
  EXPECT_EQ(got->size(), 576u);
  EXPECT_EQ(ipx::SourceSocket(*got), 0x8716);
  EXPECT_EQ((*got)[575], 0x77);
  EXPECT_EQ(nwipxspx::IPXSPXDeinit(task), 0);
}

}  // namespace
