/*
 * Moves packets between the tunnel and the control blocks of a program. ServiceEvents pulls
 * packets in and passes each to Deliver, which gives it to the oldest listen posted on its
 * destination socket; Send gathers fragments and goes straight to the tunnel. The socket table is
 * shared between the calling threads and guarded by mutex_, which is never held while a completion
 * callback runs.
 */
#include "platform/ipx/driver.h"

#include <cstring>
#include <optional>

namespace ipx {

namespace {

constexpr uint16_t kFirstDynamicSocket = 0x4000;
constexpr uint16_t kLastDynamicSocket = 0x7FFF;
// Bounds one ServiceEvents call, so that a steady stream of packets cannot keep it from returning.
constexpr int kPacketsPerService = 256;

// A null address is accepted only with size 0, which lets the copying code skip such a fragment.
bool FragmentsAreUsable(std::span<const ECBFragment> fragments) {
  return std::all_of(fragments.begin(), fragments.end(),
                     [](const ECBFragment& f) { return f.address || f.size == 0; });
}

// Splits a packet over the listen's fragments, in order; what does not fit is lost. The
// room a short packet leaves is cleared, so nothing of an earlier packet is read again.
uint8_t ScatterInto(const PostedListen& listen, std::span<const uint8_t> packet) {
  size_t offset = 0;
  for (const ECBFragment& fragment : listen.fragments) {
    // With fragments of 30 and 100 bytes, a packet of 80 fills the first, puts 50 bytes in the
    // second and clears its last 50. A packet of 140 loses 10 bytes and gives kPacketOverflow.
    // Once the packet is used up, part is 0 and later fragments are cleared whole.
    size_t part = std::min<size_t>(fragment.size, packet.size() - offset);
    if (part) std::memcpy(fragment.address, packet.data() + offset, part);
    if (fragment.size > part) std::memset(static_cast<uint8_t*>(fragment.address) + part, 0, fragment.size - part);
    offset += part;
  }
  return offset < packet.size() ? kPacketOverflow : kSuccess;
}

}  // namespace

std::unique_ptr<Driver> Driver::Start(const sockaddr_in& server, std::chrono::milliseconds wait) {
  auto tunnel = Tunnel::Connect(server, wait);
  if (!tunnel) return nullptr;
  return std::unique_ptr<Driver>(new Driver(std::move(tunnel)));
}

// The caller holds mutex_. Returns 0 when the whole range is open, which OpenSocket reports as
// kSocketTableFull.
uint16_t Driver::FreeDynamicSocket() const {
  for (uint16_t socket = kFirstDynamicSocket; socket <= kLastDynamicSocket; ++socket)
    if (!sockets_.contains(socket)) return socket;
  return 0;
}

uint8_t Driver::OpenSocket(uint16_t* socket, bool longLived) {
  std::lock_guard lock(mutex_);
  uint16_t number = *socket ? *socket : FreeDynamicSocket();
  if (number == 0) return kSocketTableFull;
  if (sockets_.contains(number)) return kSocketAlreadyOpen;
  // A short-lived socket holds nothing for the machine, but may not take a number that a
  // resident process holds either.
  OpenSocketEntry entry;
  if (longLived) entry.claim = SocketClaim::Take(tunnel_->server(), number);
  // Taking the claim is itself the test for a long-lived socket; a short-lived one only looks
  // whether the name is held.
  bool refused = longLived ? !entry.claim : SocketClaim::IsHeld(tunnel_->server(), number);
  if (refused) return kSocketAlreadyOpen;
  sockets_.emplace(number, std::move(entry));
  *socket = number;
  return kSuccess;
}

uint8_t Driver::CloseSocket(uint16_t socket) {
  std::lock_guard lock(mutex_);
  auto found = sockets_.find(socket);
  if (found == sockets_.end()) return kSocketNotOpen;
  // Pending listens end as cancelled, without their callback. The code is written before the flag
  // falls, because a program reads it once the flag is zero.
  for (PostedListen& listen : found->second.listens) {
    *listen.completionCode = kCancelled;
    *listen.inUse = 0;
  }
  // Also destroys the entry's claim, which frees a long-lived number for the machine.
  sockets_.erase(found);
  return kSuccess;
}

uint8_t Driver::PostListen(uint16_t socket, PostedListen listen) {
  if (!FragmentsAreUsable(listen.fragments)) return kMalformedPacket;
  std::lock_guard lock(mutex_);
  auto found = sockets_.find(socket);
  if (found == sockets_.end()) return kSocketNotOpen;
  // Added at the back and taken from the front, so listens are filled in the order they were
  // posted.
  found->second.listens.push_back(std::move(listen));
  return kSuccess;
}

// The block is only compared by address, never read. A listen that Deliver has already taken is no
// longer in a queue, so cancelling it gives kNotInUse.
uint8_t Driver::Cancel(const void* block) {
  std::lock_guard lock(mutex_);
  for (auto& [number, entry] : sockets_) {
    auto& listens = entry.listens;
    auto found = std::find_if(listens.begin(), listens.end(),
                              [block](const PostedListen& l) { return l.block == block; });
    if (found == listens.end()) continue;
    *found->completionCode = kCancelled;
    *found->inUse = 0;
    // Erasing invalidates the iterator, so the code and flag are written first and the loop is
    // left at once.
    listens.erase(found);
    return kSuccess;
  }
  return kNotInUse;
}

uint8_t Driver::Send(uint16_t socket, std::span<const ECBFragment> fragments) {
  if (!FragmentsAreUsable(fragments)) return kMalformedPacket;
  std::vector<uint8_t> packet;
  for (const ECBFragment& fragment : fragments) {
    auto bytes = static_cast<const uint8_t*>(fragment.address);
    packet.insert(packet.end(), bytes, bytes + fragment.size);
  }
  // From 30 to 576 bytes inclusive; the lower limit ensures that there is a whole header to stamp.
  if (packet.size() < kHeaderSize || packet.size() > kMaxPacketSize) return kMalformedPacket;
  StampOutgoing(packet, node(), socket);
  return tunnel_->Send(packet) ? kSuccess : kNetworkFailure;
}

int Driver::ServiceEvents(int timeoutMs) {
  int taken = 0;
  // Only the first Receive waits; the later ones use a timeout of 0 and drain what is queued.
  // Packets that Deliver drops count as taken too.
  for (auto packet = tunnel_->Receive(timeoutMs); packet; packet = tunnel_->Receive(0)) {
    Deliver(*packet);
    if (++taken == kPacketsPerService) break;
  }
  // Runs even when no packet came, since a silent server is noticed here.
  KeepRegistered();
  return taken;
}

void Driver::KeepRegistered() {
  std::string server = AddressText(tunnel_->server());
  switch (tunnel_->KeepRegistered(std::chrono::steady_clock::now())) {
    case Tunnel::Standing::kLost:
      if (reporter_) reporter_("no answer from the IPX tunnel server at " + server + "; registering again");
      return;
    case Tunnel::Standing::kBack:
      if (reporter_) reporter_("registered again with the IPX tunnel server at " + server);
      return;
    case Tunnel::Standing::kUnchanged: return;
  }
}

bool Driver::IsForThisStation(std::span<const uint8_t> packet) const {
  auto destination = packet.subspan(at::kDestinationNode, kNodeSize);
  return IsBroadcastNode(destination) || std::equal(destination.begin(), destination.end(), node().begin());
}

void Driver::Deliver(std::span<const uint8_t> packet) {
  // The length check comes first, because the steps after it read header fields at fixed offsets.
  if (!IsWholePacket(packet) || !IsForThisStation(packet)) return;
  uint16_t socket = DestinationSocket(packet);
  // Pings are answered before the listens are looked at, so a listen on this socket never receives
  // one.
  if (socket == kEchoSocket) return tunnel_->AnswerPing(packet);
  auto listen = TakeListen(socket);
  if (!listen) return;  // nobody listening: the packet is lost, as on the wire
  // The flag falls last, after the node, data and completion code are in place. The callback
  // follows it, as it may post the same block again and so raise the flag anew.
  std::copy_n(packet.begin() + at::kSourceNode, kNodeSize, listen->immediateAddress);
  *listen->completionCode = ScatterInto(*listen, packet);
  *listen->inUse = 0;
  if (listen->completed) listen->completed();
}

// Removes the listen under the lock and hands it over, so Deliver can fill it and run its callback
// unlocked; a callback that posts again would otherwise deadlock on mutex_.
std::optional<PostedListen> Driver::TakeListen(uint16_t socket) {
  std::lock_guard lock(mutex_);
  auto found = sockets_.find(socket);
  if (found == sockets_.end() || found->second.listens.empty()) return std::nullopt;
  PostedListen listen = std::move(found->second.listens.front());
  found->second.listens.pop_front();
  return listen;
}

}  // namespace ipx
