// The relay's table of stations across a restart: one station a line, its address and the
// relay's address it spoke to. Written whole to a new file that then takes the old one's
// name, so that a relay killed while it writes leaves the last table in place.
#pragma once

#include <string>
#include <vector>

#include "tools/ipxrelay/relay.h"

namespace ipxrelay {

// The stations of the file; nothing (and no problem) when there is none yet. Lines that
// are not a station are passed over and said in the problem.
std::vector<KnownStation> ReadStationFile(const std::string& path, std::string* problem);
bool WriteStationFile(const std::string& path, const std::vector<KnownStation>& stations, std::string* problem);

}  // namespace ipxrelay
