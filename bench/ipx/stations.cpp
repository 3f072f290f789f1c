// Many stations of the broadcast benchmark in one process: each a UDP socket of its own on
// a loopback address of its own group (127.N.x.y, fifty stations to an address), registered
// with the relay at the pace its registration limits allow, answering the relay's pings and
// every alert on socket 0x8717 with a client general packet of result 1, as the DOS client
// does, and giving a sign of life to the relay's token after 25 s of silence, as our
// clients do. Says "ready" once every station is registered (with "list", each station's
// address on a line after it), and ends when its input closes.
//
//     ipx-bench-stations HOST:PORT COUNT GROUP REGISTRATIONS-PER-SECOND [list]
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>
#include <vector>

#include "alert/protocol/frame.h"
#include "platform/ipx/tunnel.h"

namespace {

constexpr int kStationsPerAddress = 50;
constexpr uint16_t kClientSocket = 0x8717;

using Clock = std::chrono::steady_clock;

struct Station {
  int fd = -1;
  ipx::Node node{};
  bool registered = false;
  std::optional<ipx::Node> token;  // of the relay's last ping
  Clock::time_point lastHeardOrSent;
};

const ipx::KeepAlive kKeepAlive;

// 576 bytes: the header to the alert's source, then the frame with result 1.
std::vector<uint8_t> AnswerTo(std::span<const uint8_t> alert, const ipx::Node& self) {
  std::vector<uint8_t> packet(alert::kPacketSize, 0);
  packet[ipx::at::kPacketType] = alert::kPacketType;
  std::copy_n(alert.begin() + ipx::at::kSourceNetwork, 12, packet.begin() + ipx::at::kDestinationNetwork);
  ipx::StampOutgoing(packet, self, kClientSocket);
  auto& frame = *reinterpret_cast<alert::FrameBuffer*>(packet.data() + ipx::kHeaderSize);
  frame[0] = 0x02;
  frame[1] = alert::kClientGeneralPacket;
  alert::WriteDataLength(frame, 1);
  frame[alert::kDataAt] = 1;
  int16_t counter = 0;
  alert::WriteChecksum(frame, &counter);
  return packet;
}

void Take(Station& station, std::span<const uint8_t> packet) {
  if (!ipx::IsWholePacket(packet)) return;
  auto destination = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  if (ipx::DestinationSocket(packet) == ipx::kEchoSocket) {
    if (ipx::IsBroadcastNode(destination)) {  // the relay's ping: answered to the node it came from
      station.token = ipx::NodeAt(packet, ipx::at::kSourceNode);
      auto answer = ipx::BuildBareHeader({.destinationNode = *station.token, .sourceNode = station.node});
      ::send(station.fd, answer.data(), answer.size(), 0);
    } else if (!station.registered && packet.size() == ipx::kHeaderSize) {
      station.node = ipx::NodeAt(packet, ipx::at::kDestinationNode);
      station.registered = true;
    }
    return;
  }
  if (station.registered && ipx::DestinationSocket(packet) == kClientSocket && packet.size() == alert::kPacketSize &&
      packet[ipx::kHeaderSize + 1] == 1) {
    auto answer = AnswerTo(packet, station.node);
    ::send(station.fd, answer.data(), answer.size(), 0);
  }
}

// Takes what is waiting on the ready sockets; false once the input has closed.
bool Serve(int epoll, std::vector<Station>& stations, int timeoutMs) {
  epoll_event events[256];
  int ready = ::epoll_wait(epoll, events, 256, timeoutMs);
  std::vector<uint8_t> buffer(ipx::kLargestTunnelPacket + 1);
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.u32 == UINT32_MAX) {
      char ignored[64];
      if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) return false;
      continue;
    }
    Station& station = stations[events[i].data.u32];
    station.lastHeardOrSent = Clock::now();
    for (ssize_t got; (got = ::recv(station.fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0;)
      Take(station, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
  }
  return true;
}

void GiveSignsOfLife(std::vector<Station>& stations) {
  auto now = Clock::now();
  for (Station& station : stations) {
    if (!station.token || now - station.lastHeardOrSent < kKeepAlive.signOfLifeAfter) continue;
    auto sign = ipx::BuildBareHeader({.destinationNode = *station.token, .sourceNode = station.node});
    ::send(station.fd, sign.data(), sign.size(), 0);
    station.lastHeardOrSent = now;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "list")) {
    std::fprintf(stderr, "usage: ipx-bench-stations HOST:PORT COUNT GROUP REGISTRATIONS-PER-SECOND [list]\n");
    return 2;
  }
  auto server = ipx::ResolveServer(argv[1]);
  int count = std::atoi(argv[2]), group = std::atoi(argv[3]), rate = std::atoi(argv[4]);
  if (!server || count <= 0 || group <= 0 || group > 254 || rate <= 0) return 2;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event input{EPOLLIN, {.u32 = UINT32_MAX}};
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, STDIN_FILENO, &input);
  std::vector<Station> stations(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int address = i / kStationsPerAddress;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(group) << 16 | uint32_t(address / 250) << 8 |
                                  uint32_t(address % 250 + 1));
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*server), sizeof *server) != 0) {
      std::perror("ipx-bench-stations: a station's socket");
      return 1;
    }
    stations[size_t(i)].fd = fd;
    epoll_event event{EPOLLIN, {.u32 = uint32_t(i)}};
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
  }

  // A second's worth of registrations at a time, then a second for their answers; those
  // not answered go again.
  const auto registration = ipx::BuildBareHeader({});
  for (bool all = false; !all;) {
    all = true;
    int sent = 0;
    for (Station& station : stations) {
      if (station.registered) continue;
      all = false;
      if (sent++ < rate) ::send(station.fd, registration.data(), registration.size(), 0);
    }
    if (all) break;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < until;)
      if (!Serve(epoll, stations, 50)) return 0;
  }
  std::printf("ready\n");
  if (argc == 6)
    for (const Station& station : stations) std::printf("%s\n", ipx::AddressText(ipx::AddressOfNode(station.node)).c_str());
  std::fflush(stdout);
  // Signs of life looked for once a second, so that a burst of alerts is served first.
  for (auto nextLook = Clock::now(); Serve(epoll, stations, 1000);) {
    if (Clock::now() < nextLook) continue;
    GiveSignsOfLife(stations);
    nextLook = Clock::now() + std::chrono::seconds(1);
  }
  return 0;
}
