// The tunnel servers of the end-to-end tests, as programs: the relay of the kit, and
// DOSBox's own tunnelling server where DOSBox is installed; and vignet-send run against
// them.
#pragma once

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ipx/tunnel.h"
#include "tests/alert/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace test {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

inline std::string Program(const std::string& name) { return ProgramPath(name); }

inline std::string FindDosbox() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start) + "/dosbox";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A UDP port below the range the system hands out by itself, free a moment ago, for a
// server that takes its port on its command line.
inline uint16_t FreeUdpPort() {
  static std::mt19937 random(std::random_device{}());
  for (;;) {
    auto port = static_cast<uint16_t>(std::uniform_int_distribution<int>(20000, 32000)(random));
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
}

inline bool ServerAnswers(const std::string& server, std::chrono::seconds within) {
  auto address = ipx::ResolveServer(server);
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (address && std::chrono::steady_clock::now() < deadline)
    if (ipx::Tunnel::Connect(*address, 300ms)) return true;
  return false;
}

inline int Send(const std::string& server, std::vector<std::string> arguments, Lines* lines) {
  arguments.insert(arguments.begin(), {Program("vignet-send"), "--server", server});
  ChildProcess sender(arguments);
  return sender.Finish(lines);
}

// The relay program on a free port, with options of the test's own; its log is its output.
class IpxRelayProgram {
 public:
  explicit IpxRelayProgram(std::vector<std::string> options = {}) : process_(CommandLine(std::move(options))) {
    // What the relay says of its buffers comes first.
    const std::string said = "ipxrelay: listening on ";
    for (int lines = 0; lines < 3 && server_.empty(); ++lines) {
      auto line = process_.ReadLine(5s);
      if (!line) break;
      if (line->starts_with(said + "127.0.0.1:")) server_ = line->substr(said.size());
    }
  }
  const std::string& server() const { return server_; }
  sockaddr_in address() const { return *ipx::ResolveServer(server_); }
  ChildProcess& process() { return process_; }

 private:
  static std::vector<std::string> CommandLine(std::vector<std::string> options) {
    options.insert(options.begin(), {Program("ipxrelay"), "--port", "0"});
    return options;
  }
  ChildProcess process_;
  std::string server_;
};

// DOSBox, headless, running its own tunnelling server. A port that another program took
// before DOSBox could bind it means another try on another port.
class DosboxServer {
 public:
  // port 0: a free one (another try on another when it is taken before DOSBox binds it).
  explicit DosboxServer(const std::string& dosbox, uint16_t port = 0) {
    for (int attempt = 0; attempt < (port ? 1 : 3) && !running_; ++attempt) {
      port_ = port ? port : FreeUdpPort();
      std::string conf = home_.Write("server.conf", "[ipx]\nipx=true\n[autoexec]\nipxnet startserver " +
                                                        std::to_string(port_) + "\n");
      process_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{dosbox, "-conf", conf},
          std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home_.path()});
      running_ = ServerAnswers(server(), 10s);
    }
  }
  bool running() const { return running_; }
  uint16_t port() const { return port_; }
  // Ends DOSBox at once, as a crash or a kill would.
  void Kill() {
    if (process_) ::kill(process_->pid(), SIGKILL);
    process_.reset();
    running_ = false;
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  TempDir home_;
  uint16_t port_ = 0;
  bool running_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace test
