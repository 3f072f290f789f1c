// Test stations on the two IPX interfaces: each answers every alert with result 1 and
// keeps the texts, as the two clients do on the network, without their screens.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alert/protocol/bindings.h"
#include "alert/protocol/client.h"

namespace test {

class Texts {
 public:
  void Add(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }
  std::vector<std::string> All() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// On the DOS driver, for the benchmark's many stations on one host (the end-to-end tests
// run the DOS client itself, dos_client_station.h): socket 0x8717 opened long-lived by
// default, a listen with an event service routine that replies, then posts the listen
// again. The driver's events run on a thread that stands for the machine the resident
// client lives in.
class DosStation {
 public:
  DosStation() { current_ = this; }
  ~DosStation() {
    running_ = false;
    if (events_.joinable()) events_.join();
    ipxdos::RestartMachine();
    current_ = nullptr;
  }

  // The driver's result for the open (0 when the station is up). Stations that stand for
  // several machines on one host open the socket short-lived.
  int Start(uint8_t socketType = 0xFF) {
    ipxdos::IPXInitialize();
    uint16_t socket = client_.wstnSocket;
    if (int status = ipxdos::IPXOpenSocket(&socket, socketType); status != 0) return status;
    client_.PostIpxListenForPacket();
    events_ = std::thread([this] {
      while (running_) ipxdos::ServiceEvents(20);
    });
    return 0;
  }

  Texts texts;

 private:
  static void EventServiceRoutine(ipxdos::ECB*) {
    auto& client = current_->client_;
    auto packet = client.ParseIpxReceivePacket();
    if (packet.isAlert) {
      client.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kShown);
      current_->texts.Add(packet.text);
    }
    client.PostIpxListenForPacket();
  }

  static inline DosStation* current_ = nullptr;
  alert::AlertClient<alert::DosBinding> client_{{}, EventServiceRoutine};
  std::atomic<bool> running_{true};
  std::thread events_;
};

// On the Windows library: socket 0x8716 short-lived, the listen polled every 55 ms; on
// a reception the packet is taken out, the listen posted again, then the reply sent.
class WindowsStation {
 public:
  ~WindowsStation() {
    running_ = false;
    if (timer_.joinable()) timer_.join();
    if (socketOpen_) nwipxspx::IPXCloseSocket(task_, client_.wstnSocket);
    if (initialized_) nwipxspx::IPXSPXDeinit(task_);
  }

  int Start() {
    if (int status = nwipxspx::IPXInitialize(&task_, 1, 576); status != 0) return status;
    initialized_ = true;
    client_.binding.taskID = task_;
    uint16_t socket = client_.wstnSocket;
    if (int status = nwipxspx::IPXOpenSocket(task_, &socket, 0); status != 0) return status;
    socketOpen_ = true;
    client_.PostIpxListenForPacket();
    timer_ = std::thread([this] {
      while (running_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(55));
        if (client_.receiveIpxECB.inUseFlag == 0) Reception();
      }
    });
    return 0;
  }

  Texts texts;

 private:
  void Reception() {
    auto packet = client_.ParseIpxReceivePacket();
    client_.PostIpxListenForPacket();
    if (!packet.isAlert) return;
    client_.SendClientGeneralPacket(alert::kClientGeneralPacket, alert::kShown);
    texts.Add(packet.text);
  }

  alert::AlertClient<alert::WindowsBinding> client_;
  uint32_t task_ = 0;
  bool initialized_ = false;
  bool socketOpen_ = false;
  std::atomic<bool> running_{true};
  std::thread timer_;
};

}  // namespace test
