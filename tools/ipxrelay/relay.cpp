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
#include "tools/ipxrelay/station_file.h"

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
// Lines said one by one for stations taken or forgotten in each report gap.
constexpr unsigned kEventLinesPerGap = 10;
// With every place taken, the relay asks the stations silent for this long whether they
// are still there, at most once in this time.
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

struct alignas(cmsghdr) ControlSpace {
  char bytes[CMSG_SPACE(sizeof(uint16_t)) + CMSG_SPACE(sizeof(in_pktinfo))];
  char* data() { return bytes; }
  size_t size() const { return sizeof bytes; }
};

// How often the table of stations goes to the state file while the relay serves.
constexpr auto kStateFileEvery = std::chrono::seconds(20);

// What the system says when nothing receives at an address any more.
bool MeansUnreachable(int error) { return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH; }

}  // namespace

Relay::Relay(const sockaddr_in& own, Transmit transmit, Settings settings, Log log, std::optional<Cookies> cookies)
    : own_(own), transmit_(std::move(transmit)), settings_(std::move(settings)), log_(std::move(log)),
      cookies_(cookies ? *cookies : Cookies()) {}

void Relay::Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now,
                   in_addr local) {
  ++statistics_.datagrams;
  if (datagram.size() > ipx::kLargestTunnelPacket)
    return Refuse(kOversized,
                  "a datagram from " + ipx::AddressText(from) + ": larger than the tunnel's largest packet (" +
                      std::to_string(ipx::kLargestTunnelPacket) + " bytes)",
                  now);
  if (!ipx::IsWholePacket(datagram))
    return Refuse(kNotAPacket, "a datagram from " + ipx::AddressText(from) + ": not one whole IPX packet", now);
  ipx::Node sender = ipx::NodeOf(from);
  auto station = stations_.find(sender);
  if (IsRegistration(datagram)) return Register(from, station, local, now);
  if (ipx::Node claimed = ipx::NodeAt(datagram, ipx::at::kSourceNode); claimed != sender)
    return Refuse(kForeignSource,
                  "a packet from " + ipx::AddressText(from) + ": its source node " + ipx::NodeText(claimed) +
                      " is not the sender's",
                  now);
  // The true answer to a ping is addressed to the token the ping came from: only what
  // received the ping can name it.
  if (ipx::DestinationSocket(datagram) == ipx::kEchoSocket) {
    auto age = cookies_.Check(ipx::NodeAt(datagram, ipx::at::kDestinationNode), from, SliceAt(now, from));
    if (age != Cookies::Age::kNone) return Proved(from, station, local, age, now);
  }
  if (station == stations_.end()) {
    // A station the relay has forgotten (or never met: after a restart) is asked to prove
    // itself; a forged source gets one small ping for its datagram, nothing more.
    ++statistics_.unproven;
    Refuse(kUnproven, "a packet from " + ipx::AddressText(from) + ": that address has not proved itself", now);
    return Ping(from, local, now);
  }
  station->second.heard = now;
  Forward(datagram, station, now);
}

// Nothing is kept for a registration: its answer, and a ping whose answer proves the station.
// One that comes again from a station of the relay (its first answer may have been lost)
// is answered only.
void Relay::Register(const sockaddr_in& from, Entry station, in_addr local, Clock::time_point now) {
  ++statistics_.registrations;
  Answer(from, local);
  if (station == stations_.end()) Ping(from, local, now);
}

void Relay::Proved(const sockaddr_in& from, Entry entry, in_addr local, Cookies::Age age, Clock::time_point now) {
  if (entry == stations_.end()) return Admit(from, local, age, now);
  Station& station = entry->second;
  station.heard = station.proven = now;
  station.pings = 0;
  station.reportedUnreachable.reset();
  station.local = local;
  // A token of the slice before is good for a while yet: the station is given this
  // slice's, once, so that its signs of life keep proving it.
  uint64_t slice = SliceAt(now, from);
  if (age == Cookies::Age::kPrevious && station.freshTokenSlice != slice) {
    station.freshTokenSlice = slice;
    Ping(from, local, now);
  }
}

void Relay::Admit(const sockaddr_in& from, in_addr local, Cookies::Age age, Clock::time_point now) {
  if (!HasRoomForANewStation(from, now)) return;
  uint64_t slice = SliceAt(now, from);
  Station fresh{from, local, now, now, 0, slice, {static_cast<double>(settings_.broadcastBurst), now}, {}};
  stations_.emplace(ipx::NodeOf(from), fresh);
  ++statistics_.registered;
  Tell(kTaken,
       "station " + ipx::NodeText(ipx::NodeOf(from)) + " registered from " + ipx::AddressText(from) + " (" +
           std::to_string(stations_.size()) + " stations)",
       now);
  if (age == Cookies::Age::kPrevious) Ping(from, local, now);
}

bool Relay::Allowance::Take(double amount, double perSecond, double most, Clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - at).count();
  if (seconds > 0) left = std::min(most, left + seconds * perSecond);
  at = now;
  if (left < amount) return false;
  left -= amount;
  return true;
}

bool Relay::HasRoomForANewStation(const sockaddr_in& from, Clock::time_point now) {
  if (stations_.size() < settings_.mostStations) return true;
  ++statistics_.overBound;
  if (!boundReported_)
    Say("refused the registration from " + ipx::AddressText(from) + ": " + std::to_string(stations_.size()) +
        " stations, the most this relay serves; further ones are refused unreported until a station is "
        "forgotten");
  boundReported_ = true;
  AskTheSilent(now);
  return false;
}

// With every place taken, the stations silent for a while are asked whether they are
// still there: one whose program has ended is reported unreachable and soon forgotten.
void Relay::AskTheSilent(Clock::time_point now) {
  if (askedTheSilent_ && now - lastAskedTheSilent_ < kSilentEnoughToAsk) return;
  askedTheSilent_ = true;
  lastAskedTheSilent_ = now;
  for (const auto& [node, station] : stations_)
    if (now - station.heard >= kSilentEnoughToAsk) Ping(station.address, station.local, now);
}

void Relay::Answer(const sockaddr_in& to, in_addr local) {
  sockaddr_in self = own_;
  if (local.s_addr != INADDR_ANY) self.sin_addr = local;
  Send(ipx::BuildBareHeader({.destinationNode = ipx::NodeOf(to), .sourceNetwork = kRelayNetwork,
                             .sourceNode = ipx::NodeOf(self)}),
       to, local);
}

void Relay::Forward(std::span<const uint8_t> packet, Entry sender, Clock::time_point now) {
  if (ipx::IsBroadcastNode(packet.subspan(ipx::at::kDestinationNode, ipx::kNodeSize)))
    return Broadcast(packet, sender, now);
  // No station has the node: a station forgotten, or a stale answer to a ping.
  auto found = stations_.find(ipx::NodeAt(packet, ipx::at::kDestinationNode));
  if (found != stations_.end()) Send(packet, found->second.address, found->second.local);
}

// A broadcast takes one from its sender's allowance, and a copy for each other station
// from the relay's: a storm from any number of stations costs the relay a bounded output.
// The relay's allowance holds at least a station's whole burst to every other station, so
// an alert server's burst after a quiet time always goes out, whatever the count.
void Relay::Broadcast(std::span<const uint8_t> packet, Entry sender, Clock::time_point now) {
  Station& from = sender->second;
  if (!from.broadcasts.Take(1, settings_.broadcastsPerSecond, settings_.broadcastBurst, now)) {
    ++statistics_.overAllowance;
    return Refuse(kOverAllowance,
                  "a broadcast from " + ipx::AddressText(from.address) + ": more than " +
                      std::to_string(settings_.broadcastsPerSecond) + " a second from one station",
                  now);
  }
  double copies = static_cast<double>(stations_.size() - 1);
  double most = std::max(settings_.copiesPerSecond / 8.0, settings_.broadcastBurst * copies);
  if (!copiesStarted_) copies_ = {most, now};
  copiesStarted_ = true;
  if (!copies_.Take(copies, settings_.copiesPerSecond, most, now)) {
    ++statistics_.overAllowance;
    return Refuse(kOverOutput,
                  "a broadcast from " + ipx::AddressText(from.address) + ": the relay has sent " +
                      std::to_string(settings_.copiesPerSecond) + " copies of broadcasts in the last second",
                  now);
  }
  for (const auto& [node, station] : stations_)
    if (node != sender->first) Send(packet, station.address, station.local);
}

// The tunnel's ping: a broadcast header to socket 2, sent to the one address; DOSBox's
// stations and ours answer it with a header of their own to the node it came from, the
// token, which only what received the ping knows.
void Relay::Ping(const sockaddr_in& to, in_addr local, Clock::time_point now) {
  Send(ipx::BuildBareHeader({.destinationNode = ipx::kBroadcastNode, .sourceNetwork = kRelayNetwork,
                             .sourceNode = cookies_.For(to, SliceAt(now, to))}),
       to, local);
}

void Relay::Send(std::span<const uint8_t> packet, const sockaddr_in& to, in_addr local) {
  ++statistics_.sent;
  transmit_(packet, to, local);
}

// Each address's slices begin at a time of its own, so that the stations' fresh tokens are
// spread over the slice and not all sent at one moment.
uint64_t Relay::SliceAt(Clock::time_point now, const sockaddr_in& address) const {
  auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kTokenSlice);
  auto phase = std::chrono::milliseconds(cookies_.Phase(address, static_cast<uint64_t>(slice.count())));
  return static_cast<uint64_t>((now.time_since_epoch() + phase) / slice);
}

void Relay::Unreachable(const sockaddr_in& address, Clock::time_point now) {
  auto entry = stations_.find(ipx::NodeOf(address));
  if (entry == stations_.end() || entry->second.reportedUnreachable) return;
  entry->second.reportedUnreachable = now;
  Ping(entry->second.address, entry->second.local, now);
}

void Relay::Sweep(Clock::time_point now) {
  for (auto entry = stations_.begin(); entry != stations_.end();) {
    Station& station = entry->second;
    if (station.reportedUnreachable && now - *station.reportedUnreachable >= kUnreachableGrace) {
      ++statistics_.forgottenUnreachable;
      entry = Forget(entry, ipx::AddressText(station.address) + " is unreachable and did not answer", now);
    } else if (!Keep(station, now)) {
      ++statistics_.forgottenSilent;
      entry = Forget(entry, "no answer from " + ipx::AddressText(station.address) + " in " +
                                Seconds(settings_.forgetAfter), now);
    } else {
      ++entry;
    }
  }
  SummarizeEvents(now);
}

Relay::Entry Relay::Forget(Entry entry, const std::string& why, Clock::time_point now) {
  Tell(kForgotten,
       "station " + ipx::NodeText(entry->first) + " forgotten: " + why + " (" + std::to_string(stations_.size() - 1) +
           " stations)",
       now);
  boundReported_ = false;
  return stations_.erase(entry);
}

// A station not proved for half the forget time is pinged, again at three quarters, and
// forgotten at its end. Whatever else comes from its address may be forged, so only the
// ping's answer (or a sign of life addressed to its token) counts.
bool Relay::Keep(Station& station, Clock::time_point now) {
  auto unproven = now - station.proven;
  if (unproven >= settings_.forgetAfter) return false;
  int due = static_cast<int>(unproven / (settings_.forgetAfter / 4)) - 1;
  if (station.pings < due) {
    Ping(station.address, station.local, now);
    station.pings = due;
  }
  return true;
}

Clock::duration Relay::sweepPeriod() const {
  Clock::duration period = std::min<Clock::duration>(settings_.forgetAfter / 8, kUnreachableGrace / 4);
  return std::clamp<Clock::duration>(period, kShortestSweep, kLongestSweep);
}

std::vector<KnownStation> Relay::KnownStations() const {
  std::vector<KnownStation> known;
  known.reserve(stations_.size());
  for (const auto& [node, station] : stations_) known.push_back({station.address, station.local});
  return known;
}

void Relay::Recall(const KnownStation& station, Clock::time_point now) {
  if (!stations_.contains(ipx::NodeOf(station.address))) Ping(station.address, station.local, now);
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
  Say("statistics: " + std::to_string(stations_.size()) + " stations; since the start " +
      std::to_string(s.datagrams) + " datagrams received, " + std::to_string(s.sent) + " sent, " +
      std::to_string(s.registrations) + " registrations answered, " + std::to_string(s.registered) +
      " stations taken, " + std::to_string(s.unproven) + " datagrams from unproved addresses answered with a ping, " +
      std::to_string(s.overBound) + " stations refused for want of a place, " + std::to_string(s.overAllowance) +
      " broadcasts over the allowance, " + std::to_string(s.refused) + " other datagrams refused, " +
      std::to_string(s.forgottenSilent) + " stations forgotten silent, " + std::to_string(s.forgottenUnreachable) +
      " unreachable, " + std::to_string(s.systemDrops) + " datagrams dropped by the system");
}

void Relay::Refuse(Refusal why, const std::string& what, Clock::time_point now) {
  if (why != kOverAllowance && why != kOverOutput && why != kUnproven) ++statistics_.refused;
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

void Relay::Tell(Event kind, const std::string& line, Clock::time_point now) {
  if (!settings_.verbose) return;
  EventReport& report = events_[kind];
  if (!report.started || now - report.since >= kReportGap) {
    SummarizeEvents(now);
    report = {true, now, 0, 0};
  }
  if (report.said < kEventLinesPerGap) {
    ++report.said;
    Say(line);
  } else {
    ++report.unsaid;
  }
}

void Relay::SummarizeEvents(Clock::time_point now) {
  static const char* const kWhat[kEventKinds] = {"registered", "forgotten"};
  for (int kind = 0; kind < kEventKinds; ++kind) {
    EventReport& report = events_[kind];
    if (!report.unsaid || now - report.since < kReportGap) continue;
    Say(std::to_string(report.unsaid) + " more stations " + kWhat[kind] + " in " +
        Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(now - report.since)) +
        ", not logged one by one");
    report = {true, now, 0, 0};
  }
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
  // On every address at once, each datagram says which one it came to, and the answers
  // leave from that one: a station knows its server by the address it sends to.
  if (bound.sin_addr.s_addr == htonl(INADDR_ANY)) ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  // The system counts a buffer twice what was asked, for its own bookkeeping.
  int granted = ipx::WidenReceiveBuffer(fd, settings.receiveBufferBytes) / 2;
  int sendBuffer = kSendBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  std::unique_ptr<RelayServer> server(new RelayServer(fd, bound, settings, log));
  server->receiveBuffer_ = granted;
  server->RecallStations();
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
      relay_(address,
             [this](std::span<const uint8_t> packet, const sockaddr_in& to, in_addr from) {
               outbox_.Add(packet, to, from);
             },
             settings, log),
      stateFile_(settings.stateFile),
      log_(std::move(log)),
      anyAddress_(address.sin_addr.s_addr == htonl(INADDR_ANY)),
      buffers_(kBatch, std::vector<uint8_t>(ipx::kLargestTunnelPacket + 1)),
      controls_(kBatch) {}

// The control messages of one send: the size to cut it into (0: one datagram), and the
// address it leaves from (INADDR_ANY: the socket's own).
void SetControls(msghdr& header, ControlSpace& space, size_t segmentSize, in_addr from) {
  header.msg_control = space.data();
  header.msg_controllen = space.size();
  size_t used = 0;
  cmsghdr* control = CMSG_FIRSTHDR(&header);
  if (segmentSize) {
    control->cmsg_level = SOL_UDP;
    control->cmsg_type = UDP_SEGMENT;
    control->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    uint16_t size = static_cast<uint16_t>(segmentSize);
    std::memcpy(CMSG_DATA(control), &size, sizeof size);
    used += CMSG_SPACE(sizeof(uint16_t));
    control = CMSG_NXTHDR(&header, control);
  }
  if (from.s_addr != INADDR_ANY) {
    control->cmsg_level = IPPROTO_IP;
    control->cmsg_type = IP_PKTINFO;
    control->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst = from;
    std::memcpy(CMSG_DATA(control), &info, sizeof info);
    used += CMSG_SPACE(sizeof(in_pktinfo));
  }
  header.msg_controllen = used;
  if (!used) header.msg_control = nullptr;
}

// Sends gathered before they go to the system; from this many on, by several threads.
constexpr size_t kOutboxSize = 4096;
constexpr size_t kParallelFrom = 512;
constexpr size_t kMostLanes = 4;

RelayServer::Outbox::Outbox(int socket)
    : socket_(socket), lanes_(std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kMostLanes)) {
  entries_.reserve(kOutboxSize);
}

void RelayServer::Outbox::Add(std::span<const uint8_t> packet, const sockaddr_in& to, in_addr from) {
  if (stop_ && stop_->load(std::memory_order_relaxed)) return;
  if (entries_.size() == kOutboxSize) Flush();
  bool repeated = !entries_.empty() && entries_.back().size == packet.size() &&
                  std::memcmp(arena_.data() + entries_.back().offset, packet.data(), packet.size()) == 0;
  size_t offset = repeated ? entries_.back().offset : arena_.size();
  if (!repeated) arena_.insert(arena_.end(), packet.begin(), packet.end());
  entries_.push_back({offset, packet.size(), to, from});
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
  std::array<ControlSpace, kBatch> controls;
  std::array<size_t, kBatch> firstOf;
  for (size_t next = 0; next < lane.size();) {
    size_t batched = 0, used = 0;
    for (; next < lane.size() && batched < kBatch && used < kBatch; ++batched) {
      const Entry& first = entries_[lane[next]];
      firstOf[batched] = next;
      size_t count = 1;
      while (segments_ && next + count < lane.size() && used + count < kBatch &&
             entries_[lane[next + count]].size == first.size &&
             ipx::SameAddress(entries_[lane[next + count]].to, first.to) &&
             entries_[lane[next + count]].from.s_addr == first.from.s_addr)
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
      SetControls(header, controls[batched], count > 1 ? first.size : 0, first.from);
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
  auto nextSave = Clock::now() + kStateFileEvery;
  outbox_.DropOnceSet(&stop);
  while (!stop) {
    if (statistics && statistics->exchange(false)) relay_.ReportStatistics();
    auto now = Clock::now();
    if (now >= nextSave) {
      SaveStations();
      nextSave = now + kStateFileEvery;
    }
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
    for (int i = 0; i < kBatchesPerTurn && !stop && HandleWaitingDatagrams(stop); ++i) {
    }
  }
  outbox_.Flush();
  outbox_.DropOnceSet(nullptr);
  SaveStations();
}

void RelayServer::RecallStations() {
  if (stateFile_.empty()) return;
  std::string problem;
  auto known = ReadStationFile(stateFile_, &problem);
  if (!problem.empty() && log_) log_("ipxrelay: " + problem);
  auto now = Clock::now();
  for (const KnownStation& station : known) relay_.Recall(station, now);
  outbox_.Flush();
  if (log_ && !known.empty())
    log_("ipxrelay: " + std::to_string(known.size()) + " stations of the last run asked to prove themselves again");
}

void RelayServer::SaveStations() {
  if (stateFile_.empty()) return;
  std::string problem;
  if (!WriteStationFile(stateFile_, relay_.KnownStations(), &problem) && log_ && problem != lastSaveProblem_)
    log_("ipxrelay: " + problem);
  lastSaveProblem_ = problem;
}

bool RelayServer::HandleWaitingDatagrams(const std::atomic<bool>& stop) {
  std::array<mmsghdr, kBatch> messages{};
  std::array<iovec, kBatch> parts{};
  std::array<sockaddr_in, kBatch> senders{};
  for (unsigned i = 0; i < kBatch; ++i) {
    parts[i] = {buffers_[i].data(), buffers_[i].size()};
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = controls_[i].bytes;
    messages[i].msg_hdr.msg_controllen = sizeof controls_[i].bytes;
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
  for (int i = 0; i < got && !stop; ++i) {
    const msghdr& header = messages[i].msg_hdr;
    if (header.msg_namelen == sizeof(sockaddr_in) && senders[i].sin_family == AF_INET)
      relay_.Handle(std::span<const uint8_t>(buffers_[i].data(), messages[i].msg_len), senders[i], now,
                    ArrivedAt(header));
  }
  outbox_.Flush();
  relay_.NoteSystemDrops(ipx::DroppedDatagrams(socket_), now);
  return got == static_cast<int>(kBatch);
}

// The address a datagram came to, where the relay listens on all of them.
in_addr RelayServer::ArrivedAt(const msghdr& header) const {
  if (anyAddress_)
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        return info.ipi_spec_dst;
      }
  return in_addr{};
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
