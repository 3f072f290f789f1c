// The tunnel client: one UDP socket that registers with the tunnel server and then
// carries whole IPX packets to and from it.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipx/wire.h"

namespace ipx {

inline constexpr uint16_t kDefaultServerPort = 213;
inline constexpr std::chrono::milliseconds kRegistrationWait{2000};

// Staying registered, and quiet when nothing happens. A station that has neither heard
// from the server nor sent anything for 25 s (the interval that keeps a UDP mapping
// through address translation; IPX_SERVER's companion IPX_KEEPALIVE, in seconds, sets
// another) sends it a sign of life: a bare header to the token of the server's last ping,
// which our relay takes as the ping's answer (it proves the station, and is not sent
// back), or to the station's own node where the server has not pinged it (DOSBox's
// server, which sends it back). When three signs to its own node in a row have not come
// back, or the server's host says that nothing listens on its port, the server has
// forgotten the station or gone: the station registers again, at once and then after
// 0.5, 1 and 2 s, and every 2 s from then on, each a little earlier or later at random,
// so that a server that is down is not flooded and many stations do not come back all at
// once. (Our relay asks a station it does not know to prove itself when its sign of life
// comes, so that one needs no registration again.)
struct KeepAlive {
  std::chrono::milliseconds signOfLifeAfter{25000};
  int signsOfLifeUnanswered = 3;
};
// The keep-alive of IPX_KEEPALIVE, else the default.
KeepAlive ConfiguredKeepAlive();
inline constexpr std::chrono::milliseconds kFirstRegistrationRetry{500};
inline constexpr std::chrono::milliseconds kLongestRegistrationRetry{2000};

// "host" or "host:port" (IPv4 or a name that resolves to one); nothing when it does not.
std::optional<sockaddr_in> ResolveServer(std::string_view text, std::string* error = nullptr);

// The server named by IPX_SERVER, the driver's configuration.
std::optional<sockaddr_in> ConfiguredServer();

// A station's node on the tunnel: its IPv4 address and UDP port, both in network order.
Node NodeOf(const sockaddr_in& address);
sockaddr_in AddressOfNode(const Node& node);
std::string NodeText(const Node& node);  // twelve upper-case hexadecimal digits
std::optional<Node> ParseNode(std::string_view text);
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b);
std::string AddressText(const sockaddr_in& address);  // 127.0.0.1:213

// Moves a new descriptor above 0 to 2, so that a program started with one of its standard
// streams closed never writes its output into a socket; -1 stays -1.
int AboveStandardStreams(int descriptor);

// Asks for a receive buffer of the given size (beyond the system's limit where the process
// may); returns the size the system granted.
int WidenReceiveBuffer(int socket, int bytes);
// How many datagrams the system has dropped on the socket because its buffer was full.
uint32_t DroppedDatagrams(int socket);

class Tunnel {
 public:
  // Registers with the server, resending the request until it answers or the wait is over.
  static std::unique_ptr<Tunnel> Connect(const sockaddr_in& server,
                                         std::chrono::milliseconds wait = kRegistrationWait);
  ~Tunnel();
  Tunnel(const Tunnel&) = delete;
  Tunnel& operator=(const Tunnel&) = delete;

  const Node& node() const { return node_; }
  const sockaddr_in& server() const { return server_; }
  int descriptor() const { return socket_; }

  bool Send(std::span<const uint8_t> packet);

  // The next whole packet from the server within the timeout (0: only what is already
  // there). Datagrams from anywhere else, and datagrams that are not one whole packet,
  // are dropped. The packet stays valid until the next call.
  std::optional<std::span<const uint8_t>> Receive(int timeoutMs);

  // The server's host said that nothing listens on its port any more.
  bool serverGone() const { return serverGone_; }

  // A bare header to the token of the server's last ping, else to our own node (as above);
  // when the server has gone, its host says so.
  void SignOfLife();

  // What keeping the station registered has changed.
  enum class Standing { kUnchanged, kLost, kBack };

  // Keeps the station registered, as above; called by whoever pumps the tunnel, often
  // (at least every quarter of a second). The server's answer to a registration again is
  // taken by Receive, which passes it over.
  Standing KeepRegistered(std::chrono::steady_clock::time_point now);
  void SetKeepAlive(const KeepAlive& keepAlive) { keepAlive_ = keepAlive; }
  bool registered() const { return !registering_; }
  // When KeepRegistered next has something to do, unless something is heard before: for a
  // pump that sleeps until a datagram comes or that time.
  std::chrono::steady_clock::time_point NextUpkeep() const;

  // A packet to the echo socket is the tunnel's own: a ping (a broadcast to socket 2) is
  // answered straight back to the pinging node, anything else to that socket is dropped.
  // The server's own ping (from a network of its own, not a station's 0) leaves its token.
  void AnswerPing(std::span<const uint8_t> packet);

 private:
  Tunnel(int socket, const sockaddr_in& server);
  bool Register(std::chrono::milliseconds wait);
  bool IsRegistrationAnswer(std::span<const uint8_t> packet) const;
  void AnswerTheFirstPing();
  void NoteFailure();

  void Heard(std::chrono::steady_clock::time_point when);
  std::chrono::steady_clock::time_point LastTraffic() const;  // heard or sent
  void TryRegistration(std::chrono::steady_clock::time_point now);

  int socket_;
  sockaddr_in server_;
  Node node_{};
  std::atomic<bool> serverGone_{false};

  KeepAlive keepAlive_;
  std::chrono::steady_clock::time_point heard_;
  // Written by whichever thread sends, read by the one that keeps the tunnel up.
  std::atomic<std::chrono::steady_clock::time_point> lastSent_{};
  std::optional<Node> serverToken_;  // the source node of the server's last ping
  int unanswered_ = 0;
  std::atomic<bool> registering_{false};
  bool back_ = false;  // registered again, not reported yet
  std::chrono::steady_clock::time_point nextRegistration_;
  std::chrono::milliseconds registrationRetry_{0};
  std::minstd_rand random_{std::random_device{}()};
  std::vector<uint8_t> buffer_;
  std::optional<size_t> held_;  // a packet read while registering, for the next Receive
};

}  // namespace ipx
