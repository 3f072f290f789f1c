#include "tools/ipxrelay/station_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/ipx/tunnel.h"

namespace ipxrelay {

namespace {

constexpr char kFirstLine[] = "# ipxrelay stations: ADDRESS:PORT and the relay's address it spoke to";
// More lines than any relay serves are not read: the file may have been tampered with.
constexpr size_t kMostLines = 1000000;

bool ParseStation(const std::string& line, KnownStation* station) {
  std::istringstream words(line);
  std::string address, local;
  if (!(words >> address >> local)) return false;
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = address.substr(0, colon), port = address.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long number = std::stoul(port);
  *station = {};
  station->address.sin_family = AF_INET;
  station->address.sin_port = htons(static_cast<uint16_t>(number));
  return number > 0 && number <= 65535 && ::inet_pton(AF_INET, host.c_str(), &station->address.sin_addr) == 1 &&
         ::inet_pton(AF_INET, local.c_str(), &station->local) == 1;
}

bool Fail(std::string* problem, const std::string& what) {
  *problem = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::vector<KnownStation> ReadStationFile(const std::string& path, std::string* problem) {
  std::vector<KnownStation> stations;
  std::ifstream file(path);
  if (!file) {
    if (errno != ENOENT) Fail(problem, "cannot read the state file " + path);
    return stations;
  }
  size_t bad = 0;
  for (std::string line; stations.size() < kMostLines && std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    KnownStation station;
    if (ParseStation(line, &station)) stations.push_back(station);
    else ++bad;
  }
  if (bad) *problem = "the state file " + path + ": " + std::to_string(bad) + " lines that are not a station, passed over";
  return stations;
}

bool WriteStationFile(const std::string& path, const std::vector<KnownStation>& stations, std::string* problem) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const KnownStation& station : stations) {
    char local[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &station.local, local, sizeof local);
    text += ipx::AddressText(station.address) + " " + local + "\n";
  }
  // A name of its own beside the file, which no other writer takes.
  std::string fresh = path + ".XXXXXX";
  int fd = ::mkstemp(fresh.data());
  if (fd < 0) return Fail(problem, "cannot write the state file " + path);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(fresh.c_str(), path.c_str()) != 0) {
    Fail(problem, "cannot write the state file " + path);
    ::unlink(fresh.c_str());
    return false;
  }
  problem->clear();
  return true;
}

}  // namespace ipxrelay
