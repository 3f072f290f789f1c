// A claim on an IPX socket number that holds for the whole machine, so that a second
// process on the same tunnel cannot open a socket that a resident process holds. The
// claim ends with the object or with the process that owns it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

namespace ipx {

class SocketClaim {
 public:
  // Nothing when another process (or another driver of this one) already holds it.
  static std::unique_ptr<SocketClaim> Take(const sockaddr_in& server, uint16_t socket);
  static bool IsHeld(const sockaddr_in& server, uint16_t socket);
  ~SocketClaim();
  SocketClaim(const SocketClaim&) = delete;
  SocketClaim& operator=(const SocketClaim&) = delete;

 private:
  explicit SocketClaim(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace ipx
