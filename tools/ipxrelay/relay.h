// The tunnelling server: stations register from their UDP address and get it back as
// their node; then each packet goes to the station of its destination node, or to every
// other station when it is a broadcast.
//
// The network is hostile: a datagram's source may be forged. So the relay keeps nothing
// for an address until it has shown that it receives there: a registration is answered
// with its answer and a ping whose source node is a token (a keyed hash of the address and
// a slice of time), and the station takes a place only when the ping's true answer comes
// back. Until then nothing is relayed from or to it, and what goes back to it is no more
// than what it sent (its answer and one ping for a registration, one ping for anything
// else). A station's broadcasts are limited, and so is the relay's whole output of them.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ipx/wire.h"
#include "tools/ipxrelay/cookie.h"

namespace ipxrelay {

using Clock = std::chrono::steady_clock;
// A packet to send, where to, and the relay's own address it leaves from (INADDR_ANY:
// the socket's own).
using Transmit = std::function<void(std::span<const uint8_t> packet, const sockaddr_in& to, in_addr from)>;
using Log = std::function<void(const std::string& line)>;

inline constexpr size_t kDefaultMostStations = 4096;
inline constexpr std::chrono::milliseconds kDefaultForgetAfter = std::chrono::minutes(5);
// A token is good for its slice of time and the next: long enough that a station's signs
// of life, addressed to the token of its last ping, prove it for many minutes.
inline constexpr std::chrono::seconds kTokenSlice{512};
// A station the system reports unreachable is pinged at once, and forgotten when it has
// not answered within this time: the report may be forged.
inline constexpr std::chrono::seconds kUnreachableGrace{2};
// Each station's broadcasts: so many a second, refilled as time passes, up to a burst.
inline constexpr unsigned kDefaultBroadcastsPerSecond = 20;
inline constexpr unsigned kDefaultBroadcastBurst = 40;
// Copies of broadcasts the relay sends in a second in all, up to an eighth of that at once,
// and never less than a station's whole burst to every other station at once.
inline constexpr unsigned kDefaultCopiesPerSecond = 300000;
// The receive buffer the server asks for: the answers to a broadcast arrive all at once,
// one 576-byte datagram from each station.
inline constexpr int kDefaultReceiveBufferBytes = 16 << 20;

struct Settings {
  size_t mostStations = kDefaultMostStations;
  std::chrono::milliseconds forgetAfter = kDefaultForgetAfter;
  bool verbose = false;  // stations taken and forgotten, refused traffic
  unsigned broadcastsPerSecond = kDefaultBroadcastsPerSecond;
  unsigned broadcastBurst = kDefaultBroadcastBurst;
  unsigned copiesPerSecond = kDefaultCopiesPerSecond;
  int receiveBufferBytes = kDefaultReceiveBufferBytes;
  std::string stateFile{};  // the table of stations kept across a restart; empty: none
};

// What the relay has done since it started, for its statistics line.
struct Statistics {
  uint64_t datagrams = 0;        // received
  uint64_t sent = 0;             // relayed packets, answers and pings
  uint64_t registrations = 0;    // registrations answered
  uint64_t registered = 0;       // stations that proved themselves and took a place
  uint64_t unproven = 0;         // datagrams from addresses without a place, answered with a ping
  uint64_t overBound = 0;        // proofs beyond the station bound
  uint64_t overAllowance = 0;    // broadcasts beyond their station's allowance or the relay's output
  uint64_t refused = 0;          // other datagrams refused
  uint64_t forgottenSilent = 0;  // forgotten after their silence
  uint64_t forgottenUnreachable = 0;
  uint64_t systemDrops = 0;  // datagrams the system dropped on a full receive buffer
};

// A station as the state file keeps it.
struct KnownStation {
  sockaddr_in address;
  in_addr local;
};

class Relay {
 public:
  // own: the relay's own address, named as the source of its registration answers.
  // log: one line at a time; the station bound and the system's drops are reported even
  // when not verbose.
  Relay(const sockaddr_in& own, Transmit transmit, Settings settings = {}, Log log = nullptr,
        std::optional<Cookies> cookies = std::nullopt);

  // What the relay does with one datagram that came to its address local (INADDR_ANY:
  // its own). A datagram that is not one whole packet, or whose source node is not its
  // sender's, is dropped; one from an address without a place is answered with a ping.
  void Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now,
              in_addr local = {});

  // The system says that nothing receives at this address: a hint, not a verdict. The
  // station is pinged at once and forgotten when it does not answer in kUnreachableGrace.
  void Unreachable(const sockaddr_in& address, Clock::time_point now);

  // Pings the stations that have not proved themselves for another step of their schedule
  // and forgets those unproved for all of it.
  void Sweep(Clock::time_point now);
  // How often Sweep runs: often enough that the pings keep their steps.
  Clock::duration sweepPeriod() const;

  // The system's count of datagrams dropped on the relay's socket; a rise is logged at
  // once, at most once in 10 s.
  void NoteSystemDrops(uint64_t total, Clock::time_point now);
  void ReportStatistics() const;

  // The table for the state file, and a station of an earlier run: it is pinged, and takes
  // its place again when it answers.
  std::vector<KnownStation> KnownStations() const;
  void Recall(const KnownStation& station, Clock::time_point now);

  size_t stations() const { return stations_.size(); }
  const Statistics& statistics() const { return statistics_; }

 private:
  // What may still be taken: refilled at its rate, up to its most.
  struct Allowance {
    double left = 0;
    Clock::time_point at;
    bool Take(double amount, double perSecond, double most, Clock::time_point now);
  };
  struct Station {
    sockaddr_in address;
    in_addr local;             // the relay's address it speaks to: what is sent to it leaves from there
    Clock::time_point heard;   // the last datagram from it
    Clock::time_point proven;  // the last true answer to a ping
    int pings = 0;             // sent since then
    uint64_t freshTokenSlice;  // the slice of the last token sent to it
    Allowance broadcasts;
    std::optional<Clock::time_point> reportedUnreachable;
  };
  using Entry = std::map<ipx::Node, Station>::iterator;
  enum Refusal { kNotAPacket, kOversized, kUnproven, kForeignSource, kOverAllowance, kOverOutput, kRefusalKinds };
  struct RefusalReport {
    bool any = false;
    Clock::time_point last;
    uint64_t unreported = 0;
  };
  // Lines said one by one for stations taken or forgotten, so many in each interval; the
  // rest are counted in one line at the interval's end.
  enum Event { kTaken, kForgotten, kEventKinds };
  struct EventReport {
    bool started = false;
    Clock::time_point since;
    unsigned said = 0;
    uint64_t unsaid = 0;
  };

  void Register(const sockaddr_in& from, Entry station, in_addr local, Clock::time_point now);
  void Proved(const sockaddr_in& from, Entry station, in_addr local, Cookies::Age age, Clock::time_point now);
  void Admit(const sockaddr_in& from, in_addr local, Cookies::Age age, Clock::time_point now);
  bool HasRoomForANewStation(const sockaddr_in& from, Clock::time_point now);
  void Forward(std::span<const uint8_t> packet, Entry sender, Clock::time_point now);
  void Broadcast(std::span<const uint8_t> packet, Entry sender, Clock::time_point now);
  void Answer(const sockaddr_in& to, in_addr local);  // the registration's answer: its address as its node
  void Ping(const sockaddr_in& to, in_addr local, Clock::time_point now);
  void Send(std::span<const uint8_t> packet, const sockaddr_in& to, in_addr local);
  void AskTheSilent(Clock::time_point now);
  // Pings a station unproved for one more step of its schedule; false when it is to be forgotten.
  bool Keep(Station& station, Clock::time_point now);
  Entry Forget(Entry entry, const std::string& why, Clock::time_point now);
  uint64_t SliceAt(Clock::time_point now, const sockaddr_in& address) const;
  void Refuse(Refusal why, const std::string& what, Clock::time_point now);
  void Tell(Event kind, const std::string& line, Clock::time_point now);
  void SummarizeEvents(Clock::time_point now);
  void Say(const std::string& line) const;

  sockaddr_in own_;
  Transmit transmit_;
  Settings settings_;
  Log log_;
  Cookies cookies_;
  std::map<ipx::Node, Station> stations_;
  bool boundReported_ = false;
  Clock::time_point lastAskedTheSilent_{};
  bool askedTheSilent_ = false;
  bool copiesStarted_ = false;
  Allowance copies_;
  std::array<RefusalReport, kRefusalKinds> refusals_{};
  std::array<EventReport, kEventKinds> events_{};
  Statistics statistics_;
  Clock::time_point lastDropReport_{};
  uint64_t reportedDrops_ = 0;
};

// The relay on a UDP socket.
class RelayServer {
 public:
  static std::unique_ptr<RelayServer> Listen(const std::string& address, uint16_t port, std::string* error,
                                             Settings settings = {}, Log log = nullptr);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  const sockaddr_in& address() const { return address_; }
  // The receive buffer the system granted, in the bytes that were asked for.
  int receiveBuffer() const { return receiveBuffer_; }
  // Serves until stop is set; it is looked at between any two datagrams and before each
  // send, so neither a flood nor a storm of broadcasts holds the relay. When statistics is set, the relay writes its
  // statistics line and clears it.
  // With a state file, the table is written there at intervals and when Run ends.
  void Run(const std::atomic<bool>& stop, std::atomic<bool>* statistics = nullptr);
  void ReportStatistics() const { relay_.ReportStatistics(); }
  size_t stations() const { return relay_.stations(); }

 private:
  // What the relay sends, gathered and handed to the system a batch at a time; a large
  // batch (a broadcast to thousands) by several threads at once, each with the stations of
  // its own, so that the packets to one station keep their order.
  class Outbox {
   public:
    explicit Outbox(int socket);
    // Once stop is set, what is added is dropped: a broadcast to many stations under way
    // does not hold up the relay's end.
    void DropOnceSet(const std::atomic<bool>* stop) { stop_ = stop; }
    void Add(std::span<const uint8_t> packet, const sockaddr_in& to, in_addr from);
    void Flush();

   private:
    struct Entry {
      size_t offset;  // in the arena
      size_t size;
      sockaddr_in to;
      in_addr from;  // INADDR_ANY: the socket's own address
    };
    void SendLane(const std::vector<uint32_t>& entries);
    int socket_;
    std::atomic<bool> segments_{true};  // the system cuts one send into datagrams of one size
    std::vector<Entry> entries_;
    std::vector<uint8_t> arena_;  // the packets; one that repeats the last is kept once
    size_t lanes_;
    const std::atomic<bool>* stop_ = nullptr;
  };

  RelayServer(int socket, const sockaddr_in& address, Settings settings, Log log);
  bool HandleWaitingDatagrams(const std::atomic<bool>& stop);  // false once nothing is waiting
  void HandleUnreachableAnswers();
  in_addr ArrivedAt(const msghdr& header) const;
  void RecallStations();
  void SaveStations();
  int socket_;
  sockaddr_in address_;
  int receiveBuffer_ = 0;
  Outbox outbox_;
  Relay relay_;
  std::string stateFile_;
  Log log_;
  bool anyAddress_;  // listening on 0.0.0.0: each datagram says which address it came to
  std::vector<std::vector<uint8_t>> buffers_;
  struct alignas(8) ReceiveControl {
    char bytes[64];
  };
  std::vector<ReceiveControl> controls_;
  std::string lastSaveProblem_;
};

}  // namespace ipxrelay
