// ipxrelay [--listen ADDR] [--port N] [--most-stations N] [--forget-after SECONDS]
//          [--receive-buffer MB] [--state-file PATH] [--verbose]:
// an IPX tunnelling server for a site or a test.
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>

#include "platform/command_line/standard_options.h"
#include "platform/ipx/tunnel.h"
#include "tools/ipxrelay/relay.h"

namespace {

// The signal handlers only set these flags; the server's loop reads them and does the work outside
// the handler.
std::atomic<bool> stopRequested{false};
std::atomic<bool> statisticsRequested{false};

void RequestStop(int) { stopRequested = true; }
void RequestStatistics(int) { statisticsRequested = true; }

const char kUsage[] =
    "usage: ipxrelay [--listen ADDR] [--port N] [--most-stations N] [--forget-after SECONDS]\n"
    "                [--receive-buffer MB] [--state-file PATH] [--verbose]\n"
    "       ipxrelay --help | --version\n"
    "\n"
    "  --listen ADDR             the IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N                  the UDP port (default 213; 0: one the system picks)\n"
    "  --most-stations N         stations held at once (default 4096)\n"
    "  --forget-after SECONDS    a station unproved this long is forgotten (default 300)\n"
    "  --receive-buffer MB       the receive buffer asked of the system (default 16)\n"
    "  --state-file PATH         the station table kept across a restart (default: stations\n"
    "                            in STATE_DIRECTORY when that is set, else none)\n"
    "  --verbose                 also log registrations, forgotten stations and refusals\n"
    "\n"
    "SIGUSR1 writes a statistics line; SIGTERM or SIGINT ends it (status 0).\n"
    "Exit status: 0 when stopped, 1 when it cannot listen, 2 on a usage error.\n";

constexpr unsigned long kLargestStationBound = 1000000;
// Seven days, 604800 seconds.
constexpr double kLongestForgetSeconds = 7 * 24 * 3600;
constexpr unsigned long kLargestBufferMegabytes = 1024;

// Returns the exit status for a usage error, so that main can report and leave in one statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "ipxrelay: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Takes plain digits only: no sign, blank or unit. Seven characters are enough for the largest
// bound, 1000000, and keep stoul from overflowing and throwing. A number above the bound is still
// stored before false is returned, so callers must not use it then.
bool ParseNumber(std::string_view text, unsigned long largest, unsigned long* number) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  *number = std::stoul(std::string(text));
  return *number <= largest;
}

// Accepts 0.01 second to seven days, fractions included: "2.5" gives 2500 ms. The time is left as
// it was on failure.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds* time) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  // A character left at end refuses input such as "5s". NaN would pass both range comparisons, as
  // each is false for it, so isfinite has to catch it.
  if (text.empty() || *end || !std::isfinite(seconds) || seconds < 0.01 || seconds > kLongestForgetSeconds)
    return false;
  *time = std::chrono::milliseconds(std::llround(seconds * 1000));
  return true;
}

// One line at a time, out at once: a service manager's journal or a test reads it as it comes.
void WriteLogLine(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

// Settings come from the options first, then from the environment; only then is the socket opened.
// A repeated option overrides its earlier value.
int main(int argc, char** argv) {
  if (auto answered = command_line::AnswerStandardOption(argc, argv, {"ipxrelay", kUsage})) return *answered;
  std::string address = "127.0.0.1";
  unsigned long port = ipx::kDefaultServerPort;
  ipxrelay::Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--verbose") {
      settings.verbose = true;
      continue;
    }
    // Refuses unknown names before a value is taken. The last branch of the chain below relies on
    // this: what reaches it can only be --forget-after. A new option with a value needs a place in
    // this list and a branch before that one.
    if (option != "--listen" && option != "--port" && option != "--most-stations" && option != "--forget-after" &&
        option != "--receive-buffer" && option != "--state-file")
      return Usage("unknown option " + std::string(option));
    if (i + 1 >= argc) return Usage(std::string(option) + " needs a value");
    // The next argument is the value whatever it looks like: "--port --verbose" ends as a bad
    // port.
    std::string value = argv[++i];
    if (option == "--listen") {
      address = value;
    } else if (option == "--state-file") {
      if (value.empty()) return Usage("--state-file needs a path");
      settings.stateFile = value;
    } else if (option == "--port") {
      if (!ParseNumber(value, 65535, &port)) return Usage("bad port: " + value);
    } else if (option == "--most-stations") {
      unsigned long most = 0;
      // Zero is refused because the relay turns a new station away once the count reaches the
      // bound, so it would never take one.
      if (!ParseNumber(value, kLargestStationBound, &most) || most == 0) return Usage("bad station bound: " + value);
      settings.mostStations = most;
    } else if (option == "--receive-buffer") {
      unsigned long megabytes = 0;
      if (!ParseNumber(value, kLargestBufferMegabytes, &megabytes) || megabytes == 0)
        return Usage("bad receive buffer in MB: " + value);
      // Megabytes to bytes: 16 becomes 16777216. The bound of 1024 gives 2^30, which still fits an
      // int; 2048 would not.
      settings.receiveBufferBytes = static_cast<int>(megabytes << 20);
    } else if (!ParseSeconds(value, &settings.forgetAfter)) {
      return Usage("bad time in seconds: " + value);
    }
  }
  // Under a service manager that gives the service a state directory (systemd's
  // StateDirectory=), the table is kept there unless --state-file says otherwise.
  if (const char* directories = std::getenv("STATE_DIRECTORY"); settings.stateFile.empty() && directories &&
                                                                   *directories) {
    // The variable may hold several directories separated by colons, and the first is used:
    // "/a:/b" gives "/a/stations". Without a colon, find returns npos and substr keeps the whole
    // text.
    std::string first(directories);
    settings.stateFile = first.substr(0, first.find(':')) + "/stations";
  }
  std::string error;
  // The cast loses nothing, as the port is at most 65535. Listen also reads the state file and
  // pings the stations in it before it returns.
  auto server =
      ipxrelay::RelayServer::Listen(address, static_cast<uint16_t>(port), &error, settings, WriteLogLine);
  if (!server) {
    std::fprintf(stderr, "ipxrelay: %s\n", error.c_str());
    return 1;
  }
  // The handlers come before the line that says the relay listens: whoever waits for that
  // line may signal at once.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGUSR1, RequestStatistics);
  // Shows the address the socket really has, so with --port 0 this line tells which port the
  // system picked.
  WriteLogLine("ipxrelay: listening on " + ipx::AddressText(server->address()));
  // Returns once the stop flag is seen, which an idle relay checks at least every 100 ms, and
  // writes the state file before it does. Run clears the statistics flag as it reads it, so
  // several SIGUSR1 between two looks give one line.
  server->Run(stopRequested, &statisticsRequested);
  // Comes after Run, so the closing line counts everything the relay handled.
  server->ReportStatistics();
  return 0;
}
