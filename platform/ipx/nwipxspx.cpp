#include "platform/ipx/nwipxspx.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ipx/driver.h"

namespace nwipxspx {

namespace {

// The thread sleeps until a packet comes or the tunnel has something to do, and never
// longer than this.
constexpr auto kLongestSleep = std::chrono::seconds(30);
constexpr int kTicksToNextHop = 1;
constexpr uint8_t kLongLived = 0xFF;

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::chrono::milliseconds(kLongestSleep).count()));
}

// The library of one process: one station on the tunnel shared by its tasks, pumped by
// a thread of its own for as long as a task is registered. At rest the thread sleeps: it
// wakes for a packet, for the tunnel's upkeep, and to stop.
class Library {
 public:
  // A program may end without releasing the library; its thread still has to stop.
  ~Library() {
    StopPump();
    if (wake_ >= 0) ::close(wake_);
  }

  int Initialize(uint32_t* taskID) {
    std::lock_guard lock(mutex_);
    if (!driver_) {
      auto server = ipx::ConfiguredServer();
      if (!server || !(driver_ = ipx::Driver::Start(*server))) return kNotInitialized;
      if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      running_ = true;
      pump_ = std::thread([this] { Pump(); });
      ::pthread_setname_np(pump_.native_handle(), "nwipxspx");
    }
    *taskID = nextTask_++;
    tasks_[*taskID];
    return 0;
  }

  int Deinitialize(uint32_t taskID) {
    std::unique_lock lock(mutex_);
    auto task = tasks_.find(taskID);
    if (task == tasks_.end()) return kUnknownTask;
    for (uint16_t socket : task->second) driver_->CloseSocket(socket);
    tasks_.erase(task);
    if (!tasks_.empty()) return 0;
    std::thread pump = std::move(pump_);
    lock.unlock();
    StopPump(pump);
    lock.lock();
    driver_.reset();
    return 0;
  }

  int OpenSocket(uint32_t taskID, uint16_t* socket, uint8_t type) {
    std::lock_guard lock(mutex_);
    auto task = tasks_.find(taskID);
    if (task == tasks_.end()) return kUnknownTask;
    uint16_t number = ipx::FromPacketOrder(*socket);
    uint8_t status = driver_->OpenSocket(&number, type == kLongLived);
    if (status != ipx::kSuccess) return status;
    task->second.insert(number);
    *socket = ipx::PacketOrder(number);
    return 0;
  }

  int CloseSocket(uint32_t taskID, uint16_t socket) {
    std::lock_guard lock(mutex_);
    auto task = tasks_.find(taskID);
    uint16_t number = ipx::FromPacketOrder(socket);
    if (task == tasks_.end() || !task->second.erase(number)) return ipx::kSocketNotOpen;
    return driver_->CloseSocket(number);
  }

  // Runs fn on the driver of a known task; the library stays up while it runs.
  template <class Fn>
  int WithDriver(uint32_t taskID, Fn fn) {
    std::lock_guard lock(mutex_);
    if (!tasks_.contains(taskID)) return kUnknownTask;
    return fn(*driver_);
  }

 private:
  void Pump() {
    while (running_) {
      pollfd fds[2] = {{driver_->descriptor(), POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, MillisecondsUntil(driver_->nextUpkeep()));
      if (!running_) return;
      driver_->ServiceEvents(0);
    }
  }

  void StopPump() { StopPump(pump_); }
  // The wake-up is taken back once the thread has gone, for a thread started again later.
  void StopPump(std::thread& pump) {
    running_ = false;
    uint64_t count = 1;
    if (wake_ >= 0 && ::write(wake_, &count, sizeof count) < 0) count = 0;
    if (pump.joinable()) pump.join();
    if (wake_ >= 0 && ::read(wake_, &count, sizeof count) < 0) count = 0;
  }

  std::mutex mutex_;
  std::unique_ptr<ipx::Driver> driver_;
  std::thread pump_;
  std::atomic<bool> running_{false};
  int wake_ = -1;  // written to stop the thread
  uint32_t nextTask_ = 1;
  std::map<uint32_t, std::set<uint16_t>> tasks_;
};

Library& TheLibrary() {
  static Library library;
  return library;
}

}  // namespace

int IPXInitialize(uint32_t* taskID, uint16_t /*maxECBs*/, uint16_t /*maxPacketSize*/) {
  return TheLibrary().Initialize(taskID);
}

int IPXSPXDeinit(uint32_t taskID) { return TheLibrary().Deinitialize(taskID); }

int IPXOpenSocket(uint32_t taskID, uint16_t* socket, uint8_t socketType) {
  return TheLibrary().OpenSocket(taskID, socket, socketType);
}

int IPXCloseSocket(uint32_t taskID, uint16_t socket) { return TheLibrary().CloseSocket(taskID, socket); }

// The library announces a reception only through the flag: calling the program's routine
// from the library's thread would run program code beside the program.
int IPXListenForPacket(uint32_t taskID, ECB* ecb) {
  return TheLibrary().WithDriver(taskID, [ecb](ipx::Driver& driver) {
    return ipx::ListenBlock(driver, *ecb, nullptr);
  });
}

int IPXSendPacket(uint32_t taskID, ECB* ecb) {
  return TheLibrary().WithDriver(taskID, [ecb](ipx::Driver& driver) { return ipx::SendBlock(driver, *ecb); });
}

int IPXGetLocalTarget(uint32_t taskID, const uint8_t* destination, uint8_t* immediateAddress,
                      uint16_t* transportTime) {
  return TheLibrary().WithDriver(taskID, [&](ipx::Driver&) {
    std::memcpy(immediateAddress, destination + offsetof(ipx::IPXAddress, node), ipx::kNodeSize);
    if (transportTime) *transportTime = kTicksToNextHop;
    return 0;
  });
}

void IPXRelinquishControl() { std::this_thread::yield(); }

}  // namespace nwipxspx
