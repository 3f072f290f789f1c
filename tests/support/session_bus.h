// A private D-Bus session bus for the tests of the real thing, its socket and configuration
// in a directory of the test's own.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/alert/child_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace test {

class SessionBus {
 public:
  // environment: of the daemon (for programs it may start).
  explicit SessionBus(const std::string& directory, const std::vector<std::string>& environment = {}) {
    const std::string socket = directory + "/bus", config = directory + "/bus.conf";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
      std::fputs(SessionBusConfig(socket).c_str(), file);
      std::fclose(file);
    }
    address_ = "unix:path=" + socket;
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork"}, environment);
    // Up to 10 s for its socket.
    started_ = WaitUntil([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10));
  }

  bool Started() const { return started_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::unique_ptr<ChildProcess> daemon_;
  bool started_ = false;
};

}  // namespace test
