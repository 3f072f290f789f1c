// The tunnel's packets, addresses and server names.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "platform/ipx/tunnel.h"
#include "platform/ipx/wire.h"

namespace {

// Checks the byte layout the tunnel relies on, without opening a socket. Packets are built or
// stamped in memory and compared with bytes written out by hand, so a slip in byte order or offset
// cannot cancel itself out. Node addresses and server names are converted from their text, with
// malformed text that must be refused. Datagram supplies zero-filled packets whose length field
// can disagree with their real size, and leaves the field out below four bytes, where it would not
// fit.
std::vector<uint8_t> Datagram(size_t size, uint16_t lengthField) {
  std::vector<uint8_t> d(size, 0);
  if (size >= 4) ipx::WriteBig16(d, ipx::at::kLength, lengthField);
  return d;
}

TEST(Wire, OnlyADatagramThatIsOneWholePacketIsAccepted) {
  // 40 is 0x0028, so a sender that swaps the bytes writes 0x2800, which reads as 10240 and does
  // not match.
  struct Case { size_t size; uint16_t length; bool whole; } cases[] = {
      {30, 30, true}, {576, 576, true}, {100, 100, true},
      {29, 29, false},            // shorter than a header
      {576, 575, false}, {576, 577, false}, {40, 0x2800, false},  // length in the wrong byte order
      {0, 0, false}, {3, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(ipx::IsWholePacket(Datagram(c.size, c.length)), c.whole) << c.size << "/" << c.length;
}

TEST(Wire, RegistrationIsABareHeaderToTheEchoSocket) {
  auto header = ipx::BuildBareHeader({});
  // Checksum 0xFFFF, length 0x001E (30), then transport control and packet type. Destination and
  // source follow, each with four bytes of network, six of node and two of socket.
  std::vector<uint8_t> expected = {0xFF, 0xFF, 0x00, 0x1E, 0x00, 0x00};
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02});
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02});
  EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
}

TEST(Wire, OutgoingPacketsGetNoChecksumTheirLengthAndTheSender) {
  // The 0xAA filling shows which bytes the stamping leaves alone. The length 576 is 0x0240, hence
  // 0x02 before 0x40.
  std::vector<uint8_t> packet(576, 0xAA);
  ipx::StampOutgoing(packet, {1, 2, 3, 4, 5, 6}, 0x8717);
  EXPECT_EQ(ipx::ReadBig16(packet, 0), 0xFFFF);
  EXPECT_EQ(packet[2], 0x02);
  EXPECT_EQ(packet[3], 0x40);
  EXPECT_EQ(packet[4], 0) << "transport control";
  EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 18, packet.begin() + 30),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0x87, 0x17}));
  EXPECT_EQ(packet[5], 0xAA) << "the packet type is the sender's";
}

TEST(Wire, BroadcastIsFourBytesOfOnes) {
  EXPECT_TRUE(ipx::IsBroadcastNode(ipx::kBroadcastNode));
  EXPECT_TRUE(ipx::IsBroadcastNode(ipx::Node{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}));
  // The fourth byte decides here; the last two, the port part of a node, do not count.
  EXPECT_FALSE(ipx::IsBroadcastNode(ipx::Node{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
}

TEST(Node, IsTheAddressAndPortInNetworkOrder) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  address.sin_port = htons(0x3A5C);
  ipx::Node node = ipx::NodeOf(address);
  EXPECT_EQ(node, (ipx::Node{0x7F, 0, 0, 1, 0x3A, 0x5C}));
  EXPECT_TRUE(ipx::SameAddress(ipx::AddressOfNode(node), address));
  EXPECT_EQ(ipx::NodeText(node), "7F0000013A5C");
  EXPECT_EQ(ipx::ParseNode("7f0000013a5c"), node);
  // One digit too few, one too many, a letter past F, and a sign and a blank that a lenient number
  // parser would let through.
  for (const char* bad : {"", "7F0000013A5", "7F0000013A5C0", "7F00000G3A5C", "+F0000013A5C", "7F 000013A5C"})
    EXPECT_FALSE(ipx::ParseNode(bad)) << bad;
}

TEST(ServerName, IsAHostWithAnOptionalPort) {
  // Without a port the default is 213. A colon demands a port from 1 to 65535 in digits alone: no
  // sign, no trailing letter, no empty text.
  struct Case { const char* text; bool valid; uint16_t port; } cases[] = {
      {"127.0.0.1", true, 213}, {"127.0.0.1:2130", true, 2130}, {"192.0.2.1:65535", true, 65535},
      {"127.0.0.1:0", false, 0}, {"127.0.0.1:65536", false, 0}, {"127.0.0.1:", false, 0},
      {":213", false, 0}, {"", false, 0}, {"127.0.0.1:21x", false, 0}, {"127.0.0.1:-5", false, 0},
      {"127.0.0.1:+5", false, 0}};
  for (const Case& c : cases) {
    std::string error;
    auto address = ipx::ResolveServer(c.text, &error);
    ASSERT_EQ(address.has_value(), c.valid) << c.text << ": " << error;
    // A refused name must also come with a reason, since the caller gets no address to go by.
    if (c.valid) EXPECT_EQ(ntohs(address->sin_port), c.port) << c.text;
    else EXPECT_FALSE(error.empty()) << c.text;
  }
}

}  // namespace
