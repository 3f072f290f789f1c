// The alert frame and the client general packet, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alert/protocol/frame.h"
#include "tests/alert/fake_binding.h"
#include "tests/alert/packet_builder.h"
#include "tests/support/printers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Receive copies this into the receive block's immediate address. It differs from
// test::kServerNode, so an answer addressed to the node in the alert's IPX header, instead of the
// hop the alert came through, fails the immediateAddress check.
constexpr ipx::Node kHop = {0x02, 0x60, 0x8C, 0x11, 0x22, 0x33};

// The packet must hold at least the 30 header bytes, or the start iterator passes its end; the
// tests assert that a packet was sent before they call this.
Bytes Frame(const Bytes& packet) { return Bytes(packet.begin() + ipx::kHeaderSize, packet.end()); }

// Byte 0 is the start marker, byte 1 the general code, bytes 4 to 7 the length "1" as text, byte 8
// the result, byte 9 the checksum and byte 10 the end marker. The checksum is the exclusive or of
// bytes 7 and 8; byte 7 is zero, so it equals the result, which therefore stands there twice.
Bytes ExpectedGeneralPacket(uint8_t result) {
  Bytes frame = {0x02, 0x02, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, result, result, 0x03};
  frame.resize(alert::kBufferSize, 0);
  return frame;
}

class ClientGeneralPacket : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ClientGeneralPacket, IsByteForByteTheFrameAndGoesBackToTheAlertsSource) {
  test::RecordingClient station;
  station.Receive(test::PacketWithFrame(test::AlertFrame("Virus found on F:"), {}, 0x8717), kHop);
  station.AnswerAlert(GetParam());

  // This has to stop the test on failure, because sent[0] is read next.
  ASSERT_EQ(station.sent.size(), 1u);
  const Bytes& packet = station.sent[0];
  ASSERT_EQ(packet.size(), 576u);
  EXPECT_EQ(Frame(packet), ExpectedGeneralPacket(GetParam()));

  // 576 is 0x0240, so a little-endian machine holds 40 02 here, while the alert built by
  // PacketWithFrame carries its length as 02 40.
  uint16_t length = 576;
  EXPECT_EQ(std::memcmp(packet.data() + ipx::at::kLength, &length, 2), 0) << "the machine's own byte order";
  EXPECT_EQ(packet[ipx::at::kPacketType], 4);
  // The alert's source network, node and socket must come back as the answer's destination.
  const uint8_t* source = packet.data() + ipx::at::kDestinationNetwork;
  EXPECT_EQ(Bytes(source, source + 4), Bytes(test::kServerNetwork, test::kServerNetwork + 4));
  EXPECT_EQ(ipx::NodeAt(packet, ipx::at::kDestinationNode), test::kServerNode);
  EXPECT_EQ(ipx::DestinationSocket(packet), test::kServerSocket);

  const auto& ecb = station.client.sendIpxECB;
  EXPECT_EQ(ecb.ESRAddress, nullptr);
  EXPECT_EQ(ecb.socketNumber, ipx::PacketOrder(0x8717));
  EXPECT_EQ(ipx::Node(std::to_array(ecb.immediateAddress)), kHop);
  EXPECT_EQ(ecb.fragmentCount, 2);
  // The header's 30 bytes and the frame's 546 add up to the 576 checked above.
  EXPECT_EQ(ecb.fragmentDescriptor[0].size, 30);
  EXPECT_EQ(ecb.fragmentDescriptor[1].size, 546);
}

// With result 0 the result and checksum bytes look like the zero padding around them; result 1
// shows that both are really written.
INSTANTIATE_TEST_SUITE_P(Results, ClientGeneralPacket, ::testing::Values(uint8_t{1}, uint8_t{0}));

// The bytes are compared in memory, not as numbers: on a little-endian machine PacketOrder(0x8717)
// has the value 0x1787.
TEST(ClientGeneralPacket, SocketsArePacketOrderInMemory) {
  uint16_t dos = ipx::PacketOrder(0x8717), windows = ipx::PacketOrder(0x8716);
  EXPECT_EQ(std::memcmp(&dos, "\x87\x17", 2), 0);
  EXPECT_EQ(std::memcmp(&windows, "\x87\x16", 2), 0);
}

TEST(ReceivedPacket, OtherGeneralCodesGetNoAnswerButTheListenIsPostedAgain) {
  // Code 1, the alert, is left out; 2 is the code the clients put into their own answers.
  for (uint8_t code : {uint8_t{0}, uint8_t{2}, uint8_t{3}, uint8_t{0xFF}}) {
    test::RecordingClient station;
    station.Receive(test::PacketWithFrame(test::RawFrame(code, "1", "x"), {}, 0x8717), kHop);
    station.AnswerAlert();
    EXPECT_TRUE(station.sent.empty()) << "general code " << int(code);
    // RecordingBinding counts each Listen, so 1 stands for the single post at the end of
    // AnswerAlert.
    EXPECT_EQ(station.listens, 1);
    EXPECT_EQ(station.client.receiveIpxECB.socketNumber, ipx::PacketOrder(0x8717));
    EXPECT_EQ(station.client.receiveIpxECB.fragmentCount, 2);
  }
}

TEST(ReceivedPacket, WrongMarkersAndChecksumAreReadLikeAnyOther) {
  std::string frame = test::AlertFrame("Hello");
  // "Hello" has five bytes from offset 8 on, which puts the checksum at 13 and the end marker at
  // 14. The answer is built afresh, so none of this damage may show in it.
  frame[0] = 'X';                // start marker
  frame[8 + 5] ^= 0x55;          // checksum
  frame[9 + 5] = 'Y';            // end marker
  test::RecordingClient station;
  station.Receive(test::PacketWithFrame(frame, {}, 0x8717), kHop);
  EXPECT_EQ(station.AnswerAlert(), "Hello");
  ASSERT_EQ(station.sent.size(), 1u);
  EXPECT_EQ(Frame(station.sent[0]), ExpectedGeneralPacket(1));
}

// The general code alone makes an alert: a data length field that holds no number, or one
// that reads as nothing, still gets its answer, with an empty text.
TEST(ReceivedPacket, AnAlertWhoseLengthFieldHoldsNoNumberIsStillAnswered) {
  // The four NUL bytes are built by count, since a string made from a plain literal would end at
  // the first NUL.
  for (const std::string& field : {std::string("abc"), std::string("-3"), std::string(4, '\0')}) {
    SCOPED_TRACE(field);
    test::RecordingClient station;
    station.Receive(test::PacketWithFrame(test::RawFrame(1, field, "text"), {}, 0x8717), kHop);
    EXPECT_EQ(station.AnswerAlert(), "");
    ASSERT_EQ(station.sent.size(), 1u);
    EXPECT_EQ(Frame(station.sent[0]), ExpectedGeneralPacket(1));
  }
}

struct LengthCase {
  std::string field;  // the four bytes at offset 4 (and what follows them as data)
  std::string data;
  int n;
  // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so
  // control bytes in the field appear escaped.
  friend void PrintTo(const LengthCase& c, std::ostream* out) {
    *out << "length field " << test::Escaped(c.field) << " read as " << c.n;
  }
};

class DataLengthField : public ::testing::TestWithParam<LengthCase> {};

// Read with C's rules, then kept inside the buffer.
TEST_P(DataLengthField, ReadsAsDecimalWithCsRules) {
  const LengthCase& c = GetParam();
  test::RecordingClient station;
  // Empty data stands for 536 bytes of 'x', so that whatever length is read, there is text behind
  // it to compare.
  std::string data = c.data.empty() ? std::string(alert::kMaxDataLength, 'x') : c.data;
  station.Receive(test::PacketWithFrame(test::RawFrame(1, c.field, data), {}, 0x8717), kHop);
  EXPECT_EQ(alert::DataLength(station.client.receiveIpxBuf), c.n);
  // A length may reach past the given data into the padding. For "0001" followed by "2x-rest" the
  // digits read as 00012, so the text is those 7 bytes and 5 zero bytes.
  data.resize(alert::kBufferSize - alert::kDataAt, '\0');  // the rest of the packet is zero
  EXPECT_EQ(station.client.ReceivedText(), data.substr(0, static_cast<size_t>(c.n)));
}

INSTANTIATE_TEST_SUITE_P(Fields, DataLengthField,
                         ::testing::Values(LengthCase{std::string("12\0", 3), "", 12},
                                           LengthCase{std::string("0\0", 2), "", 0},
                                           LengthCase{" 7", "", 7},          // leading blank
                                           LengthCase{"\t+5", "", 5},        // white space, sign
                                           LengthCase{"-3", "", 0},          // negative: nothing
                                           LengthCase{"abc", "", 0},         // no number
                                           LengthCase{"0012", "", 12},
                                           LengthCase{"12a", "", 12},
                                           LengthCase{"0001", "2x-rest", 12},  // digits run on
                                           LengthCase{"536", "", 536},
                                           LengthCase{"537", "", 536},       // cut to the buffer
                                           LengthCase{"9999", "", 536},
                                           LengthCase{"9999", "99999999999999", 536}));

TEST(Checksum, IsTheExclusiveOrOfTheTwoBytesInFrontOfIt) {
  // 0 and 536 are the ends of the range; with 536 the checksum falls on byte 544 and the end
  // marker on 545, the last of the buffer.
  for (int n : {0, 1, 2, 12, 100, 535, 536}) {
    alert::FrameBuffer frame{};
    for (int i = 0; i < alert::kBufferSize; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
    frame[0] = 2;
    alert::WriteDataLength(frame, n);
    // Taken after WriteDataLength because for n of 0 or 1 it covers bytes of the length field. For
    // n = 12 it is bytes 18 and 19, 0x81 ^ 0x88 = 0x09, expected in byte 20.
    uint8_t expected = frame[6 + n] ^ frame[7 + n];
    int16_t cnt = 0;
    alert::WriteChecksum(frame, &cnt);
    EXPECT_EQ(frame[8 + n], expected) << "n=" << n;
    EXPECT_EQ(frame[9 + n], 0x03) << "n=" << n;
    EXPECT_EQ(cnt, n + 7) << "the loop stops at the signed bound";
  }
}

TEST(Checksum, AnOversizedLengthFieldStaysInsideTheSendBuffer) {
  test::RecordingClient station;
  auto& buf = station.client.sendIpxBuf;
  // The field is written directly, so the limit has to be applied when it is read: taken as it
  // stands, 9999 would put the checksum at offset 10007.
  std::memcpy(buf + 4, "9999", 4);
  // The send block belongs to the same client object as the buffer, so a write that strays into it
  // shows as a difference.
  uint8_t ecbBefore[sizeof station.client.sendIpxECB];
  std::memcpy(ecbBefore, &station.client.sendIpxECB, sizeof ecbBefore);
  station.client.ComputeChecksum();
  EXPECT_EQ(buf[545], 0x03);
  EXPECT_EQ(buf[544], buf[542] ^ buf[543]);
  EXPECT_EQ(std::memcmp(ecbBefore, &station.client.sendIpxECB, sizeof ecbBefore), 0);
}

TEST(AlertFrame, CarriesItsTextLengthChecksumAndMarkers) {
  std::string frame = test::AlertFrame("Virus!");
  // The literal is split before the 6, because "\x006" would be read as one hexadecimal escape.
  // The count of 14, 4 + 4 + 6 bytes, keeps the embedded zeros.
  std::string expected = std::string("\x02\x01\x00\x00" "6\0\0\0" "Virus!", 14) + char('s' ^ '!') + '\x03';
  EXPECT_EQ(frame.substr(0, expected.size()), expected);
  // test::AlertFrame passes an uninitialised buffer, so these zeros must come from WriteAlertFrame
  // itself.
  EXPECT_EQ(frame.substr(expected.size()), std::string(546 - expected.size(), '\0'));
}

TEST(AlertFrame, ATextTooLongIsCutToWhatTheFrameHolds) {
  std::string frame = test::AlertFrame(std::string(600, 'A'));
  // 600 is cut to 536, and the length field states the cut length, not the original one.
  EXPECT_EQ(frame.substr(4, 4), std::string("536\0", 4));
  EXPECT_EQ(frame[545], '\x03');
}

TEST(ClientGeneralPacket, WaitsForTheDriverToGiveBackTheSendBlock) {
  test::RecordingClient station;
  station.client.sendIpxECB.inUseFlag = 0xFF;  // a driver that never finishes the last send
  // The flag never clears here, so the call must give up by itself; the idle count shows that it
  // waited first.
  station.client.SendClientGeneralPacket(2, 1);
  EXPECT_TRUE(station.sent.empty()) << "a block the driver holds is not reused";
  EXPECT_GT(station.idles, 0);
  station.client.sendIpxECB.inUseFlag = 0;
  station.client.SendClientGeneralPacket(2, 1);
  EXPECT_EQ(station.sent.size(), 1u);
}

}  // namespace
