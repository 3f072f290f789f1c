// The sender of the broadcast benchmark: registers with the relay, then sends one alert to
// every station per round and counts the answers addressed to it, one per station, until
// all have come or a second passes without one. One line per round:
//
//     ipx-bench-sender HOST:PORT STATIONS ROUNDS
//     round 1: 10000 answers, the last 61.2 ms after the send; 0.4 ms after the start
//
// (the start: when the program began, registration included).
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/ipx/tunnel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kSenderSocket = 0x4000;
constexpr uint16_t kClientSocket = 0x8717;

double Milliseconds(Clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

std::vector<uint8_t> Alert(const ipx::Node& self) {
  std::vector<uint8_t> packet(alert::kPacketSize, 0);
  packet[ipx::at::kPacketType] = alert::kPacketType;
  std::copy(ipx::kBroadcastNode.begin(), ipx::kBroadcastNode.end(), packet.begin() + ipx::at::kDestinationNode);
  ipx::WriteBig16(packet, ipx::at::kDestinationSocket, kClientSocket);
  ipx::StampOutgoing(packet, self, kSenderSocket);
  alert::WriteAlertFrame(*reinterpret_cast<alert::FrameBuffer*>(packet.data() + ipx::kHeaderSize), "Benchmark alert");
  return packet;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  if (argc != 4) {
    std::fprintf(stderr, "usage: ipx-bench-sender HOST:PORT STATIONS ROUNDS\n");
    return 2;
  }
  auto server = ipx::ResolveServer(argv[1]);
  size_t stations = std::strtoul(argv[2], nullptr, 10);
  int rounds = std::atoi(argv[3]);
  if (!server) return 2;
  auto tunnel = ipx::Tunnel::Connect(*server);
  if (!tunnel) {
    std::printf("the relay does not answer\n");
    return 1;
  }
  ipx::WidenReceiveBuffer(tunnel->descriptor(), 64 << 20);
  const auto packet = Alert(tunnel->node());
  // The answers are read many at a time, so that the sender is not what is timed.
  constexpr unsigned kBatch = 256;
  std::vector<std::vector<uint8_t>> buffers(kBatch, std::vector<uint8_t>(ipx::kLargestTunnelPacket + 1));
  std::vector<mmsghdr> messages(kBatch);
  std::vector<iovec> parts(kBatch);
  for (int round = 1; round <= rounds; ++round) {
    std::set<ipx::Node> answered;
    auto sent = Clock::now(), last = sent;
    tunnel->Send(packet);
    while (answered.size() < stations) {
      pollfd ready{tunnel->descriptor(), POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) break;
      for (unsigned i = 0; i < kBatch; ++i) {
        parts[i] = {buffers[i].data(), buffers[i].size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      int got = ::recvmmsg(tunnel->descriptor(), messages.data(), kBatch, MSG_DONTWAIT, nullptr);
      auto now = Clock::now();
      for (int i = 0; i < got; ++i) {
        std::span<const uint8_t> answer(buffers[i].data(), messages[i].msg_len);
        if (!ipx::IsWholePacket(answer)) continue;
        if (ipx::DestinationSocket(answer) == ipx::kEchoSocket) {
          tunnel->AnswerPing(answer);
          continue;
        }
        if (answer.size() == alert::kPacketSize && ipx::DestinationSocket(answer) == kSenderSocket &&
            answer[ipx::kHeaderSize + 1] == alert::kClientGeneralPacket &&
            answered.insert(ipx::NodeAt(answer, ipx::at::kSourceNode)).second)
          last = now;
      }
    }
    std::printf("round %d: %zu answers, the last %.1f ms after the send; %.1f ms after the start\n", round,
                answered.size(), Milliseconds(last - sent), Milliseconds(last - start));
    std::fflush(stdout);
  }
  uint32_t dropped = ipx::DroppedDatagrams(tunnel->descriptor());
  if (dropped) std::printf("the system dropped %u datagrams on the sender's socket\n", dropped);
  return 0;
}
