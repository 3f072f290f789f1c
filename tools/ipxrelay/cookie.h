// The token of the relay's ping: a keyed hash of the address it goes to and of a slice of
// time, so that only what receives at that address can answer it, and the relay keeps no
// state for an address until it has.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>

#include "platform/ipx/wire.h"

namespace ipxrelay {

// SipHash-2-4 of a short message under a 128-bit key.
uint64_t KeyedHash(const std::array<uint64_t, 2>& key, const uint8_t* bytes, size_t size);

class Cookies {
 public:
  // A key drawn from the system's random source.
  Cookies();
  explicit Cookies(const std::array<uint64_t, 2>& key) : key_(key) {}

  // The node the ping to this address names as its source during the slice; never a
  // broadcast node.
  ipx::Node For(const sockaddr_in& address, uint64_t slice) const;
  // A token of this slice or of the one before it (an answer may cross a slice's end).
  enum class Age { kNone, kCurrent, kPrevious };
  Age Check(const ipx::Node& token, const sockaddr_in& address, uint64_t slice) const;
  // A number below range of the address's own, the same each time: where its slices begin.
  uint64_t Phase(const sockaddr_in& address, uint64_t range) const;

 private:
  std::array<uint64_t, 2> key_;
};

}  // namespace ipxrelay
