// ipxrelay [--listen ADDR] [--port N]: an IPX tunnelling server for a site or a test.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>

#include "build_settings.h"
#include "platform/ipx/tunnel.h"
#include "tools/ipxrelay/relay.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

const char kUsage[] = "usage: ipxrelay [--listen ADDR] [--port N]\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "ipxrelay: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

bool ParsePort(std::string_view text, uint16_t* port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned long value = std::stoul(std::string(text));
  if (value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  uint16_t port = ipx::kDefaultServerPort;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--version") {
      std::printf("ipxrelay (Vigilor administration kit) %s\n", vigilor::build::kVersion);
      return 0;
    }
    if (option != "--listen" && option != "--port") return Usage("unknown option " + std::string(option));
    if (i + 1 >= argc) return Usage(std::string(option) + " needs a value");
    std::string_view value = argv[++i];
    if (option == "--listen") {
      address = value;
    } else if (!ParsePort(value, &port)) {
      return Usage("bad port: " + std::string(value));
    }
  }
  std::string error;
  auto server = ipxrelay::RelayServer::Listen(address, port, &error);
  if (!server) {
    std::fprintf(stderr, "ipxrelay: %s\n", error.c_str());
    return 1;
  }
  char shown[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &server->address().sin_addr, shown, sizeof shown);
  std::printf("ipxrelay: listening on %s:%u\n", shown, unsigned{ntohs(server->address().sin_port)});
  std::fflush(stdout);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  server->Run(stopRequested);
  return 0;
}
