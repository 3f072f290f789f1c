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
#include <span>
#include <string>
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
// A new station is on probation until the relay hears from it again: pinged at once and
// ten times in this time (or in the forget time when that is shorter), and forgotten when
// it has not answered once; until it answers, broadcasts pass it by. A registration that
// comes from no station at all is gone in seconds and costs broadcasts nothing meanwhile.
inline constexpr std::chrono::milliseconds kProbation = std::chrono::seconds(10);
inline constexpr int kProbationPings = 10;

struct Settings {
  size_t mostStations = kDefaultMostStations;
  std::chrono::milliseconds forgetAfter = kDefaultForgetAfter;
  bool verbose = false;  // registrations, forgotten stations and refused traffic
};

class Relay {
 public:
  // own: the relay's own address, named as the source of its registration answers and pings.
  // log: one line at a time; the station bound is reported even when not verbose.
  Relay(const sockaddr_in& own, Transmit transmit, Settings settings = {}, Log log = nullptr);

  // What the relay does with one datagram. A datagram that is not one whole packet, that
  // comes from an address that has not registered, or whose source node is not its
  // sender's is dropped; so is a registration beyond the station bound.
  void Handle(std::span<const uint8_t> datagram, const sockaddr_in& from, Clock::time_point now);

  // Pings the stations that have been silent for another quarter of the forget time and
  // forgets those silent for all of it.
  void Sweep(Clock::time_point now);
  // How often Sweep runs: often enough that the pings keep their quarters.
  Clock::duration sweepPeriod() const;

  size_t stations() const { return stations_.size(); }

 private:
  struct Station {
    sockaddr_in address;
    Clock::time_point heard;  // the last datagram from it
    int pings = 0;            // sent since then
    bool answered = false;    // heard from since its first registration
  };
  enum Refusal { kNotAPacket, kOversized, kUnregistered, kForeignSource, kRefusalKinds };
  struct RefusalReport {
    bool any = false;
    Clock::time_point last;
    uint64_t unreported = 0;
  };

  void Register(const sockaddr_in& from, Clock::time_point now);
  void Forward(std::span<const uint8_t> packet, const ipx::Node& sender);
  void Answer(const Station& station);  // the registration's answer: its address as its node
  void Ping(const Station& station);
  // Pings a station silent for one more step of its schedule; false when it is to be forgotten.
  bool Keep(Station& station, Clock::time_point now);
  std::chrono::milliseconds probation() const;
  void Refuse(Refusal why, const std::string& what, Clock::time_point now);
  void Say(const std::string& line) const;

  sockaddr_in own_;
  Transmit transmit_;
  Settings settings_;
  Log log_;
  std::map<ipx::Node, Station> stations_;
  bool boundReported_ = false;
  std::array<RefusalReport, kRefusalKinds> refusals_{};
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
  // Serves until stop is set; it is looked at between any two datagrams, so a flood does
  // not hold the relay.
  void Run(const std::atomic<bool>& stop);

 private:
  RelayServer(int socket, const sockaddr_in& address, Settings settings, Log log);
  bool HandleWaitingDatagram();  // false once nothing is waiting
  int socket_;
  sockaddr_in address_;
  Relay relay_;
  std::vector<uint8_t> buffer_;
};

}  // namespace ipxrelay
