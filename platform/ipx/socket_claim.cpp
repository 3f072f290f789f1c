#include "platform/ipx/socket_claim.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ipx {

namespace {

// The claim is a name in the abstract socket namespace: the kernel refuses a second
// binding of it and frees it when its owner exits, however it exits. The name carries
// the tunnel server, because stations of different tunnels are different networks.
socklen_t ClaimName(const sockaddr_in& server, uint16_t socket, sockaddr_un* name) {
  *name = {};
  name->sun_family = AF_UNIX;
  char server_ip[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &server.sin_addr, server_ip, sizeof server_ip);
  int length = std::snprintf(name->sun_path + 1, sizeof name->sun_path - 1, "vigilor-ipx/%s:%u/%04X", server_ip,
                             unsigned{ntohs(server.sin_port)}, unsigned{socket});
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
}

}  // namespace

std::unique_ptr<SocketClaim> SocketClaim::Take(const sockaddr_in& server, uint16_t socket) {
  sockaddr_un name;
  socklen_t size = ClaimName(server, socket, &name);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&name), size) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SocketClaim>(new SocketClaim(fd));
}

// Reaching the name shows that someone holds it, without taking it.
bool SocketClaim::IsHeld(const sockaddr_in& server, uint16_t socket) {
  sockaddr_un name;
  socklen_t size = ClaimName(server, socket, &name);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool held = ::connect(fd, reinterpret_cast<const sockaddr*>(&name), size) == 0;
  ::close(fd);
  return held;
}

SocketClaim::~SocketClaim() { ::close(descriptor_); }

}  // namespace ipx
