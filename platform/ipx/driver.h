// The IPX driver of one station: its node on the tunnel, its open sockets and their posted
// listens, the sends, and the answer to the tunnel's ping. Both program interfaces stand
// on it; they differ only in who pumps it and in how a completed listen is announced.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/ipx/socket_claim.h"
#include "platform/ipx/structures.h"
#include "platform/ipx/tunnel.h"

namespace ipx {

// A listen the driver holds until a packet for its socket arrives or it is cancelled.
struct PostedListen {
  const void* block = nullptr;  // the program's control block, for cancelling
  std::vector<ECBFragment> fragments;
  InUseFlag* inUse = nullptr;
  uint8_t* completionCode = nullptr;
  uint8_t* immediateAddress = nullptr;
  std::function<void()> completed;  // after the flag has fallen; may post the next listen
};

class Driver {
 public:
  static std::unique_ptr<Driver> Start(const sockaddr_in& server,
                                       std::chrono::milliseconds wait = kRegistrationWait);

  const Node& node() const { return tunnel_->node(); }
  int descriptor() const { return tunnel_->descriptor(); }

  // socket: the number to open, or 0 for one the driver picks (written back). A long-lived
  // socket is claimed for the whole machine; no station of the machine opens it again.
  uint8_t OpenSocket(uint16_t* socket, bool longLived);
  uint8_t CloseSocket(uint16_t socket);

  uint8_t PostListen(uint16_t socket, PostedListen listen);
  uint8_t Cancel(const void* block);

  // Sends the fragments as one packet; the driver writes the checksum, length and source.
  uint8_t Send(uint16_t socket, std::span<const ECBFragment> fragments);

  // Takes what arrives within the timeout and the packets queued behind it, completes
  // listens, answers pings and keeps the station registered; returns how many packets it
  // took. One thread at a time.
  int ServiceEvents(int timeoutMs);
  // When ServiceEvents next has work to do if no packet comes before (keeping the station
  // registered): a pump of its own may sleep on the descriptor until then.
  std::chrono::steady_clock::time_point nextUpkeep() const { return tunnel_->NextUpkeep(); }

  // Where the driver says that it has lost the tunnel server and registers again, and
  // that it has registered again: a line each, without an end of line. Nothing by default.
  using Reporter = std::function<void(const std::string& line)>;
  void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }
  // How often an idle station speaks to its server (tests shorten it).
  void SetKeepAlive(const KeepAlive& keepAlive) { tunnel_->SetKeepAlive(keepAlive); }

  // What the driver does with one packet from the server (also for tests and fuzzing).
  void Deliver(std::span<const uint8_t> packet);

 private:
  struct OpenSocketEntry {
    std::unique_ptr<SocketClaim> claim;
    std::deque<PostedListen> listens;
  };

  explicit Driver(std::unique_ptr<Tunnel> tunnel) : tunnel_(std::move(tunnel)) {}
  bool IsForThisStation(std::span<const uint8_t> packet) const;
  std::optional<PostedListen> TakeListen(uint16_t socket);
  uint16_t FreeDynamicSocket() const;

  void KeepRegistered();

  std::unique_ptr<Tunnel> tunnel_;
  Reporter reporter_;
  mutable std::mutex mutex_;
  std::map<uint16_t, OpenSocketEntry> sockets_;
};

// The fragment slots of a control block that its count names (never more than it has).
template <class ECB>
std::span<const ECBFragment> FragmentsOf(const ECB& ecb) {
  size_t count = std::min<size_t>(ecb.fragmentCount, ECB::kFragmentSlots);
  return {ecb.fragmentDescriptor, count};
}

// A send completes before the call returns: the flag has fallen when the program looks.
template <class ECB>
uint8_t SendBlock(Driver& driver, ECB& ecb) {
  ecb.inUseFlag = 0xFF;
  ecb.completionCode = driver.Send(FromPacketOrder(ecb.socketNumber), FragmentsOf(ecb));
  ecb.inUseFlag = 0;
  return kSuccess;
}

template <class ECB>
uint8_t ListenBlock(Driver& driver, ECB& ecb, std::function<void()> completed) {
  auto fragments = FragmentsOf(ecb);
  PostedListen listen{&ecb, {fragments.begin(), fragments.end()}, &ecb.inUseFlag,
                      &ecb.completionCode, ecb.immediateAddress, std::move(completed)};
  ecb.inUseFlag = 0xFE;
  uint8_t status = driver.PostListen(FromPacketOrder(ecb.socketNumber), std::move(listen));
  if (status != kSuccess) {
    ecb.completionCode = status;
    ecb.inUseFlag = 0;
  }
  return status;
}

}  // namespace ipx
