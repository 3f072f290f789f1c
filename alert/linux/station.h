// The desktop client's station on the alert network: the DOS driver's interface, the
// client's sockets (the DOS client's, the Windows client's or both) opened long-lived with
// one listen each, and every alert answered with the client general packet the moment
// it is read, from the protocol's one source, before anything else is done with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alert/linux/received_alert.h"

namespace vignetcl {

class Station {
 public:
  // The result byte the next answer carries: kShown when the text goes in front of the
  // user, kNotShown when it does not.
  using ResultNow = std::function<uint8_t()>;
  // What is done with an alert once it has been answered.
  using Answered = std::function<void(const ReceivedAlert&)>;

  Station(ResultNow result, Answered answered);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  enum class Start { kListening, kNoDriver, kSocketHeld };

  // Finds the driver (IPX_SERVER names the tunnel server and it has answered) and opens
  // the sockets; when one is refused (another client of this machine holds it), none
  // stays open.
  Start Open(const std::vector<uint16_t>& sockets, uint16_t* refused = nullptr);

  // The descriptor that becomes readable when packets arrive; Serve takes them. Serve is
  // also due at least every kServePeriodMs, so that the station stays registered.
  int descriptor() const;
  void Serve();
  static constexpr int kServePeriodMs = 250;

 private:
  struct Listener;
  friend struct Listener;
  void Received(Listener& listener);

  ResultNow result_;
  Answered answered_;
  std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace vignetcl
