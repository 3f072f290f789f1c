// The sender of the broadcast benchmark: registers with the relay, then sends one alert to
// every station per round and counts the answers addressed to it, one per station, until
// all have come or a second passes without one. One line per round:
//
//     ipx-bench-sender HOST:PORT STATIONS ROUNDS
//     round 1: 10000 answers, the last 61.2 ms after the send; 0.4 ms after the start
//
// (the start: when the program began, registration included).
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
  for (int round = 1; round <= rounds; ++round) {
    std::set<ipx::Node> answered;
    auto sent = Clock::now(), last = sent;
    tunnel->Send(packet);
    while (answered.size() < stations) {
      auto got = tunnel->Receive(1000);
      if (!got) break;
      if (ipx::DestinationSocket(*got) == ipx::kEchoSocket) {
        tunnel->AnswerPing(*got);
        continue;
      }
      if (got->size() == alert::kPacketSize && ipx::DestinationSocket(*got) == kSenderSocket &&
          (*got)[ipx::kHeaderSize + 1] == alert::kClientGeneralPacket &&
          answered.insert(ipx::NodeAt(*got, ipx::at::kSourceNode)).second)
        last = Clock::now();
    }
    std::printf("round %d: %zu answers, the last %.1f ms after the send; %.1f ms after the start\n", round,
                answered.size(), Milliseconds(last - sent), Milliseconds(last - start));
    std::fflush(stdout);
  }
  uint32_t dropped = ipx::DroppedDatagrams(tunnel->descriptor());
  if (dropped) std::printf("the system dropped %u datagrams on the sender's socket\n", dropped);
  return 0;
}
