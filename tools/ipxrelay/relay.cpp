#include "tools/ipxrelay/relay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipx/tunnel.h"

namespace ipxrelay {

namespace {

constexpr uint32_t kRelayNetwork = 1;
constexpr int kStopCheckMs = 100;
// Datagrams handled in one turn before the relay looks at the clock for its sweep.
constexpr int kDatagramsPerTurn = 256;
// The answers to a broadcast arrive all at once: room for one 576-byte answer from each
// station of the default bound, as the system accounts for them.
constexpr int kReceiveBufferBytes = 16 << 20;
constexpr int kSendBufferBytes = 4 << 20;
// A kind of refused traffic is reported at most once in this time; the next report counts
// what was refused in between.
constexpr auto kRefusalReportGap = std::chrono::seconds(10);
constexpr auto kShortestSweep = std::chrono::milliseconds(10);
constexpr auto kLongestSweep = std::chrono::seconds(5);

bool IsRegistration(std::span<const uint8_t> packet) {
  auto node = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  auto network = packet.subspan(ipx::at::kDestinationNetwork, 4);
  auto zero = [](uint8_t b) { return b == 0; };
  return ipx::DestinationSocket(packet) == ipx::kEchoSocket && std::all_of(node.begin(), node.end(), zero) &&
         std::all_of(network.begin(), network.end(), zero);
}

std::string Seconds(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000);
  return text;
}

}  // namespace

Relay::Relay(const sockaddr_in& own, Transmit transmit, Settings settings, Log log)
    : own_(own), transmit_(std::move(transmit)), settings_(settings), log_(std::move(log)) {}

void Relay::Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now) {
  // Whatever comes from a station's address shows that it is still there.
  ipx::Node sender = ipx::NodeOf(from);
  auto station = stations_.find(sender);
  if (station != stations_.end()) {
    station->second.heard = now;
    station->second.pings = 0;
    station->second.answered = true;
  }
  if (datagram.size() > ipx::kLargestTunnelPacket)
    return Refuse(kOversized,
                  "a datagram from " + ipx::AddressText(from) + ": larger than the tunnel's largest packet (" +
                      std::to_string(ipx::kLargestTunnelPacket) + " bytes)",
                  now);
  if (!ipx::IsWholePacket(datagram))
    return Refuse(kNotAPacket, "a datagram from " + ipx::AddressText(from) + ": not one whole IPX packet", now);
  if (IsRegistration(datagram)) return Register(from, now);
  if (station == stations_.end())
    return Refuse(kUnregistered, "a packet from " + ipx::AddressText(from) + ": that address has not registered",
                  now);
  if (ipx::Node claimed = ipx::NodeAt(datagram, ipx::at::kSourceNode); claimed != sender)
    return Refuse(kForeignSource,
                  "a packet from " + ipx::AddressText(from) + ": its source node " + ipx::NodeText(claimed) +
                      " is not the sender's",
                  now);
  Forward(datagram, sender);
}

// A station that registers again from the same address is the same station: its entry
// is kept, not doubled, and it is always answered.
void Relay::Register(const sockaddr_in& from, Clock::time_point now) {
  ipx::Node node = ipx::NodeOf(from);
  if (!stations_.contains(node)) {
    if (stations_.size() >= settings_.mostStations) {
      if (!boundReported_)
        Say("refused the registration from " + ipx::AddressText(from) + ": " + std::to_string(stations_.size()) +
            " stations, the most this relay serves; further ones are refused unreported until a station is "
            "forgotten");
      boundReported_ = true;
      return;
    }
    const Station& station = stations_.emplace(node, Station{from, now, 0}).first->second;
    if (settings_.verbose)
      Say("station " + ipx::NodeText(node) + " registered from " + ipx::AddressText(from) + " (" +
          std::to_string(stations_.size()) + " stations)");
    Answer(station);
    // Asked at once whether it is there: its answer is what lets broadcasts reach it.
    return Ping(station);
  }
  Answer(stations_.at(node));
}

void Relay::Answer(const Station& station) {
  transmit_(ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station.address), .sourceNetwork = kRelayNetwork,
                                  .sourceNode = ipx::NodeOf(own_)}),
            station.address);
}

void Relay::Forward(std::span<const uint8_t> packet, const ipx::Node& sender) {
  auto destination = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  if (!ipx::IsBroadcastNode(destination)) {
    // No station has the node: a station forgotten, or a ping answered to the relay itself.
    auto found = stations_.find(ipx::NodeAt(packet, ipx::at::kDestinationNode));
    if (found != stations_.end()) transmit_(packet, found->second.address);
    return;
  }
  // A station on probation that has not answered yet may be no station at all: a flood of
  // registrations from nowhere must not make every broadcast cost a send to each of them.
  for (const auto& [node, station] : stations_)
    if (node != sender && station.answered) transmit_(packet, station.address);
}

// The tunnel's ping: a broadcast header to socket 2, sent to the one station; DOSBox's
// stations and ours answer it with a header of their own to the pinging node.
void Relay::Ping(const Station& station) {
  transmit_(ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNetwork = kRelayNetwork,
                                  .sourceNode = ipx::NodeOf(own_)}),
            station.address);
}

void Relay::Sweep(Clock::time_point now) {
  for (auto entry = stations_.begin(); entry != stations_.end();) {
    Station& station = entry->second;
    if (Keep(station, now)) {
      ++entry;
      continue;
    }
    if (settings_.verbose)
      Say("station " + ipx::NodeText(entry->first) + " forgotten: no answer from " +
          ipx::AddressText(station.address) + " in " +
          Seconds(station.answered ? settings_.forgetAfter : probation()) + (station.answered ? "" : " since it registered") +
          " (" + std::to_string(stations_.size() - 1) + " stations)");
    entry = stations_.erase(entry);
    boundReported_ = false;
  }
}

bool Relay::Keep(Station& station, Clock::time_point now) {
  auto limit = station.answered ? settings_.forgetAfter : probation();
  int pings = station.answered ? kPingsBeforeForgetting : kProbationPings;
  auto silence = now - station.heard;
  if (silence >= limit) return false;
  int due = static_cast<int>(silence / (limit / (pings + 1)));
  if (station.pings < due) {
    Ping(station);
    station.pings = due;
  }
  return true;
}

std::chrono::milliseconds Relay::probation() const { return std::min(kProbation, settings_.forgetAfter); }

Clock::duration Relay::sweepPeriod() const {
  // Twice in each step of the schedules, so that every ping keeps its step.
  Clock::duration period = std::min(settings_.forgetAfter / (2 * (kPingsBeforeForgetting + 1)),
                                    probation() / (2 * (kProbationPings + 1)));
  return std::clamp<Clock::duration>(period, kShortestSweep, kLongestSweep);
}

void Relay::Refuse(Refusal why, const std::string& what, Clock::time_point now) {
  if (!settings_.verbose) return;
  RefusalReport& report = refusals_[why];
  if (report.any && now - report.last < kRefusalReportGap) {
    ++report.unreported;
    return;
  }
  std::string more = report.unreported ? " (and " + std::to_string(report.unreported) + " more like it since)" : "";
  Say("refused " + what + more);
  report = {true, now, 0};
}

void Relay::Say(const std::string& line) const {
  if (log_) log_("ipxrelay: " + line);
}

std::unique_ptr<RelayServer> RelayServer::Listen(const std::string& address, uint16_t port, std::string* error,
                                                 Settings settings, Log log) {
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) {
    *error = "not an IPv4 address: " + address;
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  ipx::WidenReceiveBuffer(fd, kReceiveBufferBytes);
  int sendBuffer = kSendBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  return std::unique_ptr<RelayServer>(new RelayServer(fd, bound, settings, std::move(log)));
}

// One byte more than the largest packet: a larger datagram is cut to it and seen to be one.
RelayServer::RelayServer(int socket, const sockaddr_in& address, Settings settings, Log log)
    : socket_(socket),
      address_(address),
      relay_(address,
             [socket](std::span<const uint8_t> packet, const sockaddr_in& to) {
               ::sendto(socket, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to);
             },
             settings, std::move(log)),
      buffer_(ipx::kLargestTunnelPacket + 1) {}

RelayServer::~RelayServer() { ::close(socket_); }

void RelayServer::Run(const std::atomic<bool>& stop) {
  auto nextSweep = Clock::now() + relay_.sweepPeriod();
  while (!stop) {
    auto now = Clock::now();
    if (now >= nextSweep) {
      relay_.Sweep(now);
      nextSweep = now + relay_.sweepPeriod();
    }
    auto untilSweep = std::chrono::ceil<std::chrono::milliseconds>(nextSweep - now).count();
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min<int64_t>(kStopCheckMs, untilSweep))) <= 0) continue;
    for (int i = 0; i < kDatagramsPerTurn && !stop && HandleWaitingDatagram(); ++i) {
    }
  }
}

bool RelayServer::HandleWaitingDatagram() {
  sockaddr_in from{};
  socklen_t length = sizeof from;
  auto got = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                        &length);
  if (got < 0) return errno == EINTR;
  if (length == sizeof from && from.sin_family == AF_INET)
    relay_.Handle(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(got)), from, Clock::now());
  return true;
}

}  // namespace ipxrelay
