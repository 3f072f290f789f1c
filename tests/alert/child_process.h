// A program started for a test, its standard output read line by line; it is stopped
// (if still running) when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test {

class ChildProcess {
 public:
  // extraEnvironment: NAME=VALUE entries that replace or add to this process's own.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = SpawnChild(argv, MergedEnvironment(extraEnvironment), nothing, out[1]);
    if (nothing >= 0) ::close(nothing);
    ::close(out[1]);
    output_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      Wait(std::chrono::seconds(3));
      if (!status_) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(3));
      }
    }
    if (output_ >= 0) ::close(output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of output within the timeout; nothing at its end or the output's end.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The buffer is searched before the clock is checked, so a line already read is returned
      // even with no time left. Of "ab\ncd" this returns "ab" and keeps "cd" for later.
      if (auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[4096];
      auto got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

  // Every line until the program ends, and its exit status (-1 when it did not end).
  int Finish(std::vector<std::string>* lines, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    // One deadline covers both steps. Reading comes first because a program blocked on a full pipe
    // would not exit.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now())))
      lines->push_back(*line);
    Wait(std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()));
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

 private:
  void Wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The status is checked at least once, even when Finish has 0.9 seconds left and its cast
    // passes 0.
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return;
      }
      ::usleep(10000);
    } while (std::chrono::steady_clock::now() < deadline);
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::optional<int> status_;
};

}  // namespace test
