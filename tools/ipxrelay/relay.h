// The tunnelling server: stations register from their UDP address and get it back as
// their node; then each packet goes to the station of its destination node, or to every
// other station when it is a broadcast. A station that falls silent is pinged and, when
// it does not answer, forgotten. A new station gets broadcasts once it has answered.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ipx/wire.h"

namespace ipxrelay {

using Clock = std::chrono::steady_clock;
using Transmit = std::function<void(std::span<const uint8_t> packet, const sockaddr_in& to)>;
using Log = std::function<void(const std::string& line)>;

inline constexpr size_t kDefaultMostStations = 4096;
inline constexpr std::chrono::milliseconds kDefaultForgetAfter = std::chrono::minutes(5);
// A silent station is pinged after each quarter of the forget time: three pings, and the
// fourth quarter passes without an answer before it is forgotten.
inline constexpr int kPingsBeforeForgetting = 3;
// A new station is on probation until it answers the relay's ping (or sends a packet to
// another station): pinged with its registration's answer and once more after a third of
// this time, and forgotten at its end (or at the forget time, when that is shorter).
inline constexpr std::chrono::milliseconds kProbation = std::chrono::seconds(3);
inline constexpr int kProbationPings = 2;
// Registrations taken in one second, from one IPv4 address and from all, refilled as time
// passes (as many at once after a quiet second); those beyond are dropped unanswered. A
// registration that comes again while its station is on probation counts too.
inline constexpr unsigned kDefaultRegistrationsPerSource = 64;
inline constexpr unsigned kDefaultRegistrationsPerSecond = 1024;
// The receive buffer the server asks for: the answers to a broadcast arrive all at once,
// one 576-byte datagram from each station.
inline constexpr int kDefaultReceiveBufferBytes = 16 << 20;

struct Settings {
  size_t mostStations = kDefaultMostStations;
  std::chrono::milliseconds forgetAfter = kDefaultForgetAfter;
  bool verbose = false;  // registrations, forgotten stations and refused traffic
  unsigned registrationsPerSource = kDefaultRegistrationsPerSource;
  unsigned registrationsPerSecond = kDefaultRegistrationsPerSecond;
  int receiveBufferBytes = kDefaultReceiveBufferBytes;
};

// What the relay has done since it started, for its statistics line.
struct Statistics {
  uint64_t datagrams = 0;        // received
  uint64_t sent = 0;             // relayed packets, answers and pings
  uint64_t registered = 0;       // new stations
  uint64_t overRate = 0;         // registrations beyond the per-second limits
  uint64_t overBound = 0;        // registrations beyond the station bound or the probation places
  uint64_t refused = 0;          // other datagrams refused
  uint64_t forgottenSilent = 0;  // forgotten after their silence or probation
  uint64_t forgottenUnreachable = 0;
  uint64_t systemDrops = 0;  // datagrams the system dropped on a full receive buffer
};

class Relay {
 public:
  // own: the relay's own address, named as the source of its registration answers.
  // log: one line at a time; the station bound and the system's drops are reported even
  // when not verbose.
  Relay(const sockaddr_in& own, Transmit transmit, Settings settings = {}, Log log = nullptr);

  // What the relay does with one datagram. A datagram that is not one whole packet, that
  // comes from an address that has not registered, or whose source node is not its
  // sender's is dropped; so is a registration beyond the limits or the station bound.
  void Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now);

  // The system says that nothing receives at this address (the unreachable answer to
  // something the relay sent there): its station is forgotten at once.
  void Unreachable(const sockaddr_in& address, Clock::time_point now);

  // Pings the stations that have been silent for another step of their schedule and
  // forgets those silent for all of it.
  void Sweep(Clock::time_point now);
  // How often Sweep runs: often enough that the pings keep their steps.
  Clock::duration sweepPeriod() const;

  // The system's count of datagrams dropped on the relay's socket; a rise is logged at
  // once, at most once in 10 s.
  void NoteSystemDrops(uint64_t total, Clock::time_point now);
  void ReportStatistics() const;

  size_t stations() const { return stations_.size(); }
  size_t onProbation() const { return onProbation_; }
  const Statistics& statistics() const { return statistics_; }

 private:
  struct Station {
    sockaddr_in address;
    ipx::Node token;          // the source node of its pings: a true answer is addressed to it
    Clock::time_point heard;  // the last datagram from it; on probation: its registration
    int pings = 0;            // sent since then
    bool answered = false;    // off probation
  };
  using Entry = std::map<ipx::Node, Station>::iterator;
  enum Refusal { kNotAPacket, kOversized, kUnregistered, kForeignSource, kOverRate, kRefusalKinds };
  struct RefusalReport {
    bool any = false;
    Clock::time_point last;
    uint64_t unreported = 0;
  };
  // Registrations that may still be taken: refilled at the limit's rate, up to a second's worth.
  struct Allowance {
    double left = 0;
    Clock::time_point at;
    void Refill(unsigned perSecond, Clock::time_point now);
  };

  void Register(const sockaddr_in& from, Clock::time_point now);
  bool WithinRegistrationLimits(const sockaddr_in& from, Clock::time_point now);
  bool HasRoomForANewStation(const sockaddr_in& from, Clock::time_point now);
  void Forward(std::span<const uint8_t> packet, Entry sender, Clock::time_point now);
  void EndProbation(Station& station, Clock::time_point now);
  void Answer(const Station& station);  // the registration's answer: its address as its node
  void Ping(const Station& station);
  void Send(std::span<const uint8_t> packet, const sockaddr_in& to);
  void AskTheSilent(Clock::time_point now);
  // Pings a station silent for one more step of its schedule; false when it is to be forgotten.
  bool Keep(Station& station, Clock::time_point now);
  Entry Forget(Entry entry, const std::string& why);
  std::chrono::milliseconds probation() const;
  ipx::Node NewToken();
  void Refuse(Refusal why, const std::string& what, Clock::time_point now);
  void Say(const std::string& line) const;

  sockaddr_in own_;
  Transmit transmit_;
  Settings settings_;
  Log log_;
  std::map<ipx::Node, Station> stations_;
  size_t onProbation_ = 0;
  bool boundReported_ = false;
  Clock::time_point lastAskedTheSilent_{};
  bool askedTheSilent_ = false;
  bool allowanceStarted_ = false;
  Allowance fromAll_;
  std::unordered_map<uint32_t, Allowance> bySource_;
  std::array<RefusalReport, kRefusalKinds> refusals_{};
  Statistics statistics_;
  Clock::time_point lastDropReport_{};
  uint64_t reportedDrops_ = 0;
  std::mt19937_64 tokens_;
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
  // Serves until stop is set; it is looked at between any two batches of datagrams, so a
  // flood does not hold the relay. When statistics is set, the relay writes its
  // statistics line and clears it.
  void Run(const std::atomic<bool>& stop, std::atomic<bool>* statistics = nullptr);
  void ReportStatistics() const { relay_.ReportStatistics(); }

 private:
  // What the relay sends, gathered and handed to the system a batch at a time; a large
  // batch (a broadcast to thousands) by several threads at once, each with the stations of
  // its own, so that the packets to one station keep their order.
  class Outbox {
   public:
    explicit Outbox(int socket);
    void Add(std::span<const uint8_t> packet, const sockaddr_in& to);
    void Flush();

   private:
    struct Entry {
      size_t offset;  // in the arena
      size_t size;
      sockaddr_in to;
    };
    void SendLane(const std::vector<uint32_t>& entries);
    int socket_;
    std::atomic<bool> segments_{true};  // the system cuts one send into datagrams of one size
    std::vector<Entry> entries_;
    std::vector<uint8_t> arena_;  // the packets; one that repeats the last is kept once
    size_t lanes_;
  };

  RelayServer(int socket, const sockaddr_in& address, Settings settings, Log log);
  bool HandleWaitingDatagrams();  // false once nothing is waiting
  void HandleUnreachableAnswers();
  int socket_;
  sockaddr_in address_;
  int receiveBuffer_ = 0;
  Outbox outbox_;
  Relay relay_;
  std::vector<std::vector<uint8_t>> buffers_;
};

}  // namespace ipxrelay
