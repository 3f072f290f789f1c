// vignetcl as a program for the tests: its environment inside the test's own directory
// (HOME, XDG_RUNTIME_DIR, no session bus unless one is given), its log lines read as it
// writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/alert/tunnel_servers.h"
#include "tests/support/temp_dir.h"

namespace test {

class ClientProgram {
 public:
  // busAddress empty: no session bus at all.
  ClientProgram(const std::string& server, std::vector<std::string> options = {}, const std::string& busAddress = "",
                std::vector<std::string> environment = {})
      : process_(CommandLine(std::move(options)), Environment(server, busAddress, std::move(environment))) {}

  ChildProcess& process() { return process_; }
  const TempDir& home() const { return home_; }

  // Lines until one that holds the text (that one included), within the time.
  std::optional<std::vector<std::string>> LinesUntil(const std::string& text,
                                                     std::chrono::milliseconds within = std::chrono::seconds(10)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto line = process_.ReadLine(std::max(left, std::chrono::milliseconds(0)));
      if (!line) return std::nullopt;
      lines.push_back(*line);
      if (line->find(text) != std::string::npos) return lines;
    }
  }

 private:
  // Its standard error with its standard output, where the test reads.
  static std::vector<std::string> CommandLine(std::vector<std::string> options) {
    options.insert(options.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", Program("vignetcl")});
    return options;
  }
  std::vector<std::string> Environment(const std::string& server, const std::string& busAddress,
                                       std::vector<std::string> extra) const {
    std::vector<std::string> environment = {"IPX_SERVER=" + server,         "HOME=" + home_.path(),
                                            "XDG_RUNTIME_DIR=" + home_.path(), "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                            "JOURNAL_STREAM=",               "DISPLAY="};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
  }

  TempDir home_;
  ChildProcess process_;
};

}  // namespace test
