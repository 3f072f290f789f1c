#include "tools/ipxrelay/relay.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/ipx/tunnel.h"

namespace ipxrelay {

namespace {

constexpr uint32_t kRelayNetwork = 1;
constexpr int kStopCheckMs = 100;
// Datagrams taken from the socket in one call, and calls in one turn before the relay
// looks at the clock for its sweep and at its stop flag.
constexpr unsigned kBatch = 64;
constexpr int kBatchesPerTurn = 8;
constexpr int kSendBufferBytes = 4 << 20;
// A kind of refused traffic, and the system's drops, are reported at most once in this
// time; the next report counts what came in between.
constexpr auto kReportGap = std::chrono::seconds(10);
constexpr auto kShortestSweep = std::chrono::milliseconds(10);
constexpr auto kLongestSweep = std::chrono::seconds(5);
constexpr auto kRegistrationWindow = std::chrono::seconds(1);
// With every place taken, the relay asks the stations silent for this long whether they
// are still there, at most once in this time: a station whose program has ended answers
// unreachable and its place is free for the next registration.
constexpr auto kSilentEnoughToAsk = std::chrono::seconds(1);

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

std::string HostText(const sockaddr_in& address) {
  char ip[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
  return ip;
}

// What the system says when nothing receives at an address any more.
bool MeansUnreachable(int error) { return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH; }

}  // namespace

Relay::Relay(const sockaddr_in& own, Transmit transmit, Settings settings, Log log)
    : own_(own), transmit_(std::move(transmit)), settings_(settings), log_(std::move(log)),
      tokens_(std::random_device{}()) {}

void Relay::Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now) {
  ++statistics_.datagrams;
  ipx::Node sender = ipx::NodeOf(from);
  auto station = stations_.find(sender);
  // Once a station has shown that it receives at its address, whatever comes from there
  // shows that it is still there.
  if (station != stations_.end() && station->second.answered) {
    station->second.heard = now;
    station->second.pings = 0;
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
  // The answer to the relay's ping is addressed to the node the ping came from, which was
  // the station's own token: only what received the ping can name it.
  if (ipx::DestinationSocket(datagram) == ipx::kEchoSocket &&
      ipx::NodeAt(datagram, ipx::at::kDestinationNode) == station->second.token) {
    if (!station->second.answered) EndProbation(station->second, now);
    return;
  }
  Forward(datagram, station, now);
}

// A station that registers again from the same address is the same station: its entry
// is kept, not doubled, and it is answered again (its first answer may have been lost).
void Relay::Register(const sockaddr_in& from, Clock::time_point now) {
  if (!WithinRegistrationLimits(from, now)) return;
  ipx::Node node = ipx::NodeOf(from);
  if (auto found = stations_.find(node); found != stations_.end()) return Answer(found->second);
  if (!HasRoomForANewStation(from, now)) return;
  const Station& station = stations_.emplace(node, Station{from, NewToken(), now, 1, false}).first->second;
  ++onProbation_;
  ++statistics_.registered;
  if (settings_.verbose)
    Say("station " + ipx::NodeText(node) + " registered from " + ipx::AddressText(from) + " (" +
        std::to_string(stations_.size()) + " stations)");
  Answer(station);
  // Asked at once whether it is there: its answer is what lets broadcasts reach it.
  Ping(station);
}

void Relay::Allowance::Refill(unsigned perSecond, Clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - at).count();
  if (seconds > 0) left = std::min<double>(perSecond, left + seconds * perSecond);
  at = now;
}

// Each registration takes one from its source's allowance and from all; a source whose
// allowance is full again is no longer remembered.
bool Relay::WithinRegistrationLimits(const sockaddr_in& from, Clock::time_point now) {
  if (!allowanceStarted_) fromAll_ = {static_cast<double>(settings_.registrationsPerSecond), now};
  allowanceStarted_ = true;
  fromAll_.Refill(settings_.registrationsPerSecond, now);
  bool taken = fromAll_.left >= 1;
  if (taken) {
    auto [source, added] = bySource_.try_emplace(from.sin_addr.s_addr,
                                                 Allowance{static_cast<double>(settings_.registrationsPerSource), now});
    source->second.Refill(settings_.registrationsPerSource, now);
    taken = source->second.left >= 1;
    if (taken) {
      source->second.left -= 1;
      fromAll_.left -= 1;
    }
  }
  if (!taken) {
    ++statistics_.overRate;
    Refuse(kOverRate,
           "a registration from " + ipx::AddressText(from) + ": more than " +
               std::to_string(settings_.registrationsPerSource) + " a second from " + HostText(from) + " or " +
               std::to_string(settings_.registrationsPerSecond) + " from all",
           now);
  }
  return taken;
}

// Stations on probation may take a quarter of the places (and at least 16, or all of a
// smaller bound): registrations from nowhere never crowd out the stations that answer.
bool Relay::HasRoomForANewStation(const sockaddr_in& from, Clock::time_point now) {
  size_t most = settings_.mostStations;
  if (stations_.size() >= most) {
    ++statistics_.overBound;
    if (!boundReported_)
      Say("refused the registration from " + ipx::AddressText(from) + ": " + std::to_string(stations_.size()) +
          " stations, the most this relay serves; further ones are refused unreported until a station is "
          "forgotten");
    boundReported_ = true;
    AskTheSilent(now);
    return false;
  }
  size_t probationPlaces = std::max(most / 4, std::min<size_t>(most, 16));
  if (onProbation_ >= probationPlaces) {
    ++statistics_.overBound;
    Refuse(kOverRate,
           "a registration from " + ipx::AddressText(from) + ": " + std::to_string(onProbation_) +
               " stations are on probation, the most this relay holds",
           now);
    return false;
  }
  return true;
}

void Relay::AskTheSilent(Clock::time_point now) {
  if (askedTheSilent_ && now - lastAskedTheSilent_ < kSilentEnoughToAsk) return;
  askedTheSilent_ = true;
  lastAskedTheSilent_ = now;
  for (const auto& [node, station] : stations_)
    if (station.answered && now - station.heard >= kSilentEnoughToAsk) Ping(station);
}

void Relay::EndProbation(Station& station, Clock::time_point now) {
  station.answered = true;
  station.heard = now;
  station.pings = 0;
  --onProbation_;
}

void Relay::Answer(const Station& station) {
  Send(ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(station.address), .sourceNetwork = kRelayNetwork,
                             .sourceNode = ipx::NodeOf(own_)}),
       station.address);
}

void Relay::Forward(std::span<const uint8_t> packet, Entry sender, Clock::time_point now) {
  auto destination = packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize);
  if (!ipx::IsBroadcastNode(destination)) {
    // No station has the node: a station forgotten, or a stale answer to a ping.
    auto found = stations_.find(ipx::NodeAt(packet, ipx::at::kDestinationNode));
    if (found == stations_.end()) return;
    // A station that speaks to another knows what the tunnel has told it.
    if (found != sender && !sender->second.answered) EndProbation(sender->second, now);
    return Send(packet, found->second.address);
  }
  // A station on probation may be no station at all: a flood of registrations from
  // nowhere must not make every broadcast cost a send to each of them.
  for (const auto& [node, station] : stations_)
    if (node != sender->first && station.answered) Send(packet, station.address);
}

// The tunnel's ping: a broadcast header to socket 2, sent to the one station; DOSBox's
// stations and ours answer it with a header of their own to the node it came from. That
// node is the station's token, so a true answer shows that the station receives there.
void Relay::Ping(const Station& station) {
  Send(ipx::BuildBareHeader(
           {.destinationNode = ipx::kBroadcastNode, .sourceNetwork = kRelayNetwork, .sourceNode = station.token}),
       station.address);
}

void Relay::Send(std::span<const uint8_t> packet, const sockaddr_in& to) {
  ++statistics_.sent;
  transmit_(packet, to);
}

// Random, and never a broadcast node, so that no answer to it is taken for a broadcast.
ipx::Node Relay::NewToken() {
  uint64_t bits = tokens_();
  ipx::Node token;
  for (auto& byte : token) {
    byte = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
  token[0] &= 0x7F;
  return token;
}

void Relay::Unreachable(const sockaddr_in& address, Clock::time_point) {
  auto entry = stations_.find(ipx::NodeOf(address));
  if (entry == stations_.end()) return;
  ++statistics_.forgottenUnreachable;
  Forget(entry, ipx::AddressText(address) + " is unreachable");
}

void Relay::Sweep(Clock::time_point now) {
  std::erase_if(bySource_, [&](const auto& entry) {
    Allowance refilled = entry.second;
    refilled.Refill(settings_.registrationsPerSource, now);
    return refilled.left >= settings_.registrationsPerSource;
  });
  for (auto entry = stations_.begin(); entry != stations_.end();) {
    Station& station = entry->second;
    if (Keep(station, now)) {
      ++entry;
      continue;
    }
    ++statistics_.forgottenSilent;
    entry = Forget(entry, "no answer from " + ipx::AddressText(station.address) + " in " +
                              Seconds(station.answered ? settings_.forgetAfter : probation()) +
                              (station.answered ? "" : " since it registered"));
  }
}

Relay::Entry Relay::Forget(Entry entry, const std::string& why) {
  if (settings_.verbose)
    Say("station " + ipx::NodeText(entry->first) + " forgotten: " + why + " (" + std::to_string(stations_.size() - 1) +
        " stations)");
  if (!entry->second.answered) --onProbation_;
  boundReported_ = false;
  return stations_.erase(entry);
}

bool Relay::Keep(Station& station, Clock::time_point now) {
  auto silence = now - station.heard;
  if (!station.answered) {
    // Pinged with the registration's answer, and once more a third into its probation.
    if (silence >= probation()) return false;
    if (station.pings < kProbationPings && silence >= probation() / 3) {
      Ping(station);
      station.pings = kProbationPings;
    }
    return true;
  }
  if (silence >= settings_.forgetAfter) return false;
  int due = static_cast<int>(silence / (settings_.forgetAfter / (kPingsBeforeForgetting + 1)));
  if (station.pings < due) {
    Ping(station);
    station.pings = due;
  }
  return true;
}

std::chrono::milliseconds Relay::probation() const { return std::min(kProbation, settings_.forgetAfter); }

Clock::duration Relay::sweepPeriod() const {
  // Twice in each step of the schedules, so that every ping keeps its step.
  Clock::duration period = std::min(settings_.forgetAfter / (2 * (kPingsBeforeForgetting + 1)), probation() / 6);
  return std::clamp<Clock::duration>(period, kShortestSweep, kLongestSweep);
}

void Relay::NoteSystemDrops(uint64_t total, Clock::time_point now) {
  statistics_.systemDrops = total;
  if (total <= reportedDrops_ || (reportedDrops_ && now - lastDropReport_ < kReportGap)) return;
  Say("the system dropped " + std::to_string(total - reportedDrops_) +
      " datagrams on the relay's socket (its receive buffer was full; " + std::to_string(total) +
      " since the start): stations' packets and answers were lost");
  reportedDrops_ = total;
  lastDropReport_ = now;
}

void Relay::ReportStatistics() const {
  const Statistics& s = statistics_;
  Say("statistics: " + std::to_string(stations_.size()) + " stations (" + std::to_string(onProbation_) +
      " on probation); since the start " + std::to_string(s.datagrams) + " datagrams received, " +
      std::to_string(s.sent) + " sent, " + std::to_string(s.registered) + " stations registered, " +
      std::to_string(s.overRate) + " registrations refused over the rate, " + std::to_string(s.overBound) +
      " for want of a place, " + std::to_string(s.refused) + " other datagrams refused, " +
      std::to_string(s.forgottenSilent) + " stations forgotten silent, " + std::to_string(s.forgottenUnreachable) +
      " unreachable, " + std::to_string(s.systemDrops) + " datagrams dropped by the system");
}

void Relay::Refuse(Refusal why, const std::string& what, Clock::time_point now) {
  if (why != kOverRate) ++statistics_.refused;
  if (!settings_.verbose) return;
  RefusalReport& report = refusals_[why];
  if (report.any && now - report.last < kReportGap) {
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
  int fd = ipx::AboveStandardStreams(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  // The system's unreachable answers to what the relay sends come back as errors of the
  // socket, with the address they concern.
  int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  // The system counts a buffer twice what was asked, for its own bookkeeping.
  int granted = ipx::WidenReceiveBuffer(fd, settings.receiveBufferBytes) / 2;
  int sendBuffer = kSendBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  std::unique_ptr<RelayServer> server(new RelayServer(fd, bound, settings, log));
  server->receiveBuffer_ = granted;
  if (log) {
    std::string asked = std::to_string(settings.receiveBufferBytes / 1024) + " KB";
    log(granted >= settings.receiveBufferBytes
            ? "ipxrelay: receive buffer of " + asked
            : "ipxrelay: receive buffer of " + std::to_string(granted / 1024) + " KB, not the " + asked +
                  " asked for: the system allows no more (net.core.rmem_max); answers to a broadcast may be dropped");
  }
  return server;
}

// One byte more than the largest packet: a larger datagram is cut to it and seen to be one.
RelayServer::RelayServer(int socket, const sockaddr_in& address, Settings settings, Log log)
    : socket_(socket),
      address_(address),
      outbox_(socket),
      relay_(address, [this](std::span<const uint8_t> packet, const sockaddr_in& to) { outbox_.Add(packet, to); },
             settings, std::move(log)),
      buffers_(kBatch, std::vector<uint8_t>(ipx::kLargestTunnelPacket + 1)) {}

// Sends gathered before they go to the system; from this many on, by several threads.
constexpr size_t kOutboxSize = 4096;
constexpr size_t kParallelFrom = 512;
constexpr size_t kMostLanes = 4;

RelayServer::Outbox::Outbox(int socket)
    : socket_(socket), lanes_(std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kMostLanes)) {
  entries_.reserve(kOutboxSize);
}

void RelayServer::Outbox::Add(std::span<const uint8_t> packet, const sockaddr_in& to) {
  if (entries_.size() == kOutboxSize) Flush();
  bool repeated = !entries_.empty() && entries_.back().size == packet.size() &&
                  std::memcmp(arena_.data() + entries_.back().offset, packet.data(), packet.size()) == 0;
  size_t offset = repeated ? entries_.back().offset : arena_.size();
  if (!repeated) arena_.insert(arena_.end(), packet.begin(), packet.end());
  entries_.push_back({offset, packet.size(), to});
}

void RelayServer::Outbox::Flush() {
  if (entries_.empty()) return;
  size_t lanes = entries_.size() >= kParallelFrom ? lanes_ : 1;
  std::vector<std::vector<uint32_t>> lane(lanes);
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const sockaddr_in& to = entries_[i].to;
    lane[(to.sin_addr.s_addr ^ to.sin_port * 40503u) % lanes].push_back(i);
  }
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < lanes; ++i) helpers.emplace_back([this, &lane, i] { SendLane(lane[i]); });
  SendLane(lane[0]);
  for (auto& helper : helpers) helper.join();
  entries_.clear();
  arena_.clear();
}

// Packets of one size in a row to one station (the answers to a broadcast, all on their
// way to its sender) go as one send that the system cuts into its datagrams (UDP
// segmentation offload), which costs the relay a fraction of a send each.
void RelayServer::Outbox::SendLane(const std::vector<uint32_t>& lane) {
  std::array<mmsghdr, kBatch> messages;
  std::array<iovec, kBatch> parts;
  std::array<std::array<char, CMSG_SPACE(sizeof(uint16_t))>, kBatch> controls;
  std::array<size_t, kBatch> firstOf;
  for (size_t next = 0; next < lane.size();) {
    size_t batched = 0, used = 0;
    for (; next < lane.size() && batched < kBatch && used < kBatch; ++batched) {
      const Entry& first = entries_[lane[next]];
      firstOf[batched] = next;
      size_t count = 1;
      while (segments_ && next + count < lane.size() && used + count < kBatch &&
             entries_[lane[next + count]].size == first.size &&
             ipx::SameAddress(entries_[lane[next + count]].to, first.to))
        ++count;
      for (size_t i = 0; i < count; ++i) {
        const Entry& entry = entries_[lane[next + i]];
        parts[used + i] = {arena_.data() + entry.offset, entry.size};
      }
      messages[batched] = {};
      msghdr& header = messages[batched].msg_hdr;
      header.msg_name = const_cast<sockaddr_in*>(&first.to);
      header.msg_namelen = sizeof first.to;
      header.msg_iov = &parts[used];
      header.msg_iovlen = count;
      if (count > 1) {
        header.msg_control = controls[batched].data();
        header.msg_controllen = controls[batched].size();
        cmsghdr* segment = CMSG_FIRSTHDR(&header);
        segment->cmsg_level = SOL_UDP;
        segment->cmsg_type = UDP_SEGMENT;
        segment->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        uint16_t size = static_cast<uint16_t>(first.size);
        std::memcpy(CMSG_DATA(segment), &size, sizeof size);
      }
      used += count;
      next += count;
    }
    // The system reports an unreachable answer to an earlier datagram on the next call of
    // the socket, and the send it fails is not made: that one is sent again (the report
    // itself stays in the error queue). A datagram the system refuses otherwise is lost, as
    // on a wire; a system without segmentation gets every datagram alone from then on.
    for (size_t sent = 0, retries = 0; sent < batched;) {
      int done = ::sendmmsg(socket_, messages.data() + sent, static_cast<unsigned>(batched - sent), MSG_NOSIGNAL);
      if (done > 0) {
        sent += static_cast<size_t>(done);
      } else if (messages[sent].msg_hdr.msg_iovlen > 1 && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT)) {
        segments_ = false;
        next = firstOf[sent];
        break;
      } else if (errno != EINTR && !(MeansUnreachable(errno) && retries++ < kBatch)) {
        ++sent;
      }
    }
  }
}

RelayServer::~RelayServer() { ::close(socket_); }

void RelayServer::Run(const std::atomic<bool>& stop, std::atomic<bool>* statistics) {
  auto nextSweep = Clock::now() + relay_.sweepPeriod();
  while (!stop) {
    if (statistics && statistics->exchange(false)) relay_.ReportStatistics();
    auto now = Clock::now();
    if (now >= nextSweep) {
      relay_.Sweep(now);
      outbox_.Flush();
      relay_.NoteSystemDrops(ipx::DroppedDatagrams(socket_), now);
      nextSweep = now + relay_.sweepPeriod();
    }
    auto untilSweep = std::chrono::ceil<std::chrono::milliseconds>(nextSweep - now).count();
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min<int64_t>(kStopCheckMs, untilSweep))) <= 0) continue;
    if (ready.revents & POLLERR) HandleUnreachableAnswers();
    for (int i = 0; i < kBatchesPerTurn && !stop && HandleWaitingDatagrams(); ++i) {
    }
  }
}

bool RelayServer::HandleWaitingDatagrams() {
  std::array<mmsghdr, kBatch> messages{};
  std::array<iovec, kBatch> parts{};
  std::array<sockaddr_in, kBatch> senders{};
  for (unsigned i = 0; i < kBatch; ++i) {
    parts[i] = {buffers_[i].data(), buffers_[i].size()};
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  int got = ::recvmmsg(socket_, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
  if (got < 0) {
    if (errno == EINTR) return true;
    // An unreachable answer stands in the way of the datagrams behind it.
    if (MeansUnreachable(errno)) {
      HandleUnreachableAnswers();
      return true;
    }
    return false;
  }
  auto now = Clock::now();
  for (int i = 0; i < got; ++i) {
    const msghdr& header = messages[i].msg_hdr;
    if (header.msg_namelen == sizeof(sockaddr_in) && senders[i].sin_family == AF_INET)
      relay_.Handle(std::span<const uint8_t>(buffers_[i].data(), messages[i].msg_len), senders[i], now);
  }
  outbox_.Flush();
  relay_.NoteSystemDrops(ipx::DroppedDatagrams(socket_), now);
  return got == static_cast<int>(kBatch);
}

void RelayServer::HandleUnreachableAnswers() {
  for (unsigned taken = 0; taken < kBatch; ++taken) {
    sockaddr_in offender{};
    uint8_t ignored[64];
    iovec part{ignored, sizeof ignored};
    alignas(cmsghdr) char control[256];
    msghdr message{};
    message.msg_name = &offender;
    message.msg_namelen = sizeof offender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err error;
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      if (MeansUnreachable(static_cast<int>(error.ee_errno)) && offender.sin_family == AF_INET)
        relay_.Unreachable(offender, Clock::now());
    }
  }
}

}  // namespace ipxrelay
