// Forged datagrams for the relay's attack benchmark, through a raw socket (root only): the
// sources are addresses of 127.0.0.0/8 where nothing runs, or the relay itself.
//
//     ipx-bench-forge registrations HOST:PORT SOURCES RATE SECONDS
//         registrations from SOURCES addresses (127.2.x.y, a port each), RATE a second
//     ipx-bench-forge unreachable HOST:PORT EVERY-MS SECONDS
//         for each ADDRESS:PORT line of the input, an ICMP port unreachable that quotes a
//         datagram from the relay to it, sent to the relay from 127.0.0.99, each EVERY-MS
//
// Says how many it sent.
#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipx/tunnel.h"

namespace {

using Clock = std::chrono::steady_clock;

uint16_t Checksum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
  if (size % 2) sum += uint32_t(bytes[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return htons(static_cast<uint16_t>(~sum));
}

// An IPv4 header and a UDP header in front of the payload.
std::vector<uint8_t> UdpDatagram(const sockaddr_in& from, const sockaddr_in& to, const uint8_t* payload, size_t size) {
  std::vector<uint8_t> packet(sizeof(iphdr) + sizeof(udphdr) + size);
  auto* ip = reinterpret_cast<iphdr*>(packet.data());
  ip->version = 4;
  ip->ihl = 5;
  ip->ttl = 64;
  ip->protocol = IPPROTO_UDP;
  ip->tot_len = htons(static_cast<uint16_t>(packet.size()));
  ip->saddr = from.sin_addr.s_addr;
  ip->daddr = to.sin_addr.s_addr;
  ip->check = Checksum(packet.data(), sizeof(iphdr));
  auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
  udp->source = from.sin_port;
  udp->dest = to.sin_port;
  udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + size));
  std::memcpy(packet.data() + sizeof(iphdr) + sizeof(udphdr), payload, size);
  return packet;
}

void SendRaw(int fd, const std::vector<uint8_t>& packet, in_addr to) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr = to;
  ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination);
}

int Registrations(int fd, const sockaddr_in& relay, int sources, int rate, double seconds) {
  const auto registration = ipx::BuildBareHeader({});
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < sources; ++i) {
    sockaddr_in from{};
    from.sin_addr.s_addr = htonl(0x7F020000u | uint32_t(i / 250) << 8 | uint32_t(i % 250 + 1));
    from.sin_port = htons(static_cast<uint16_t>(20000 + i % 40000));
    packets.push_back(UdpDatagram(from, relay, registration.data(), registration.size()));
  }
  const auto start = Clock::now();
  long sent = 0;
  for (;;) {
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed >= seconds) break;
    for (long due = static_cast<long>(elapsed * rate); sent < due; ++sent)
      SendRaw(fd, packets[static_cast<size_t>(sent) % packets.size()], relay.sin_addr);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::printf("sent %ld forged registrations\n", sent);
  return 0;
}

// The relay's datagram to the station, as the ICMP answer quotes it: its IPv4 header and
// the first 8 bytes of its UDP header.
std::vector<uint8_t> Unreachable(const sockaddr_in& relay, const sockaddr_in& station) {
  uint8_t ping[ipx::kHeaderSize] = {};
  auto quoted = UdpDatagram(relay, station, ping, sizeof ping);
  quoted.resize(sizeof(iphdr) + sizeof(udphdr));
  std::vector<uint8_t> icmp(8 + quoted.size());
  icmp[0] = ICMP_DEST_UNREACH;
  icmp[1] = ICMP_PORT_UNREACH;
  std::memcpy(icmp.data() + 8, quoted.data(), quoted.size());
  uint16_t sum = Checksum(icmp.data(), icmp.size());
  std::memcpy(icmp.data() + 2, &sum, 2);
  std::vector<uint8_t> packet(sizeof(iphdr) + icmp.size());
  auto* ip = reinterpret_cast<iphdr*>(packet.data());
  ip->version = 4;
  ip->ihl = 5;
  ip->ttl = 64;
  ip->protocol = IPPROTO_ICMP;
  ip->tot_len = htons(static_cast<uint16_t>(packet.size()));
  ip->saddr = htonl(0x7F000063);  // 127.0.0.99: anyone
  ip->daddr = relay.sin_addr.s_addr;
  ip->check = Checksum(packet.data(), sizeof(iphdr));
  std::memcpy(packet.data() + sizeof(iphdr), icmp.data(), icmp.size());
  return packet;
}

int Unreachables(int fd, const sockaddr_in& relay, int everyMs, double seconds) {
  std::vector<std::vector<uint8_t>> packets;
  for (std::string line; std::getline(std::cin, line);)
    if (auto station = ipx::ResolveServer(line)) packets.push_back(Unreachable(relay, *station));
  const auto start = Clock::now();
  long sent = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    for (const auto& packet : packets) SendRaw(fd, packet, relay.sin_addr);
    sent += static_cast<long>(packets.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  std::printf("sent %ld forged unreachable reports for %zu stations\n", sent, packets.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: ipx-bench-forge registrations HOST:PORT SOURCES RATE SECONDS\n"
                         "       ipx-bench-forge unreachable HOST:PORT EVERY-MS SECONDS < ADDRESSES\n");
    return 2;
  }
  auto relay = ipx::ResolveServer(argv[2]);
  int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
  if (!relay || fd < 0) {
    std::perror("ipx-bench-forge: a raw socket (root only)");
    return 1;
  }
  std::string mode = argv[1];
  if (mode == "registrations" && argc == 6)
    return Registrations(fd, *relay, std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
  if (mode == "unreachable" && argc == 5) return Unreachables(fd, *relay, std::atoi(argv[3]), std::atof(argv[4]));
  return 2;
}
