// The desktop client's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alert/linux/alert_log.h"

namespace vignetcl {

struct Options {
  std::vector<uint16_t> sockets;  // the DOS client's socket when none is given
  LogForm log = LogForm::kAuto;
  bool help = false;
  bool version = false;
};

// False, and why, for a command line that is not a valid one.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

extern const char kUsage[];
extern const char kHelp[];

}  // namespace vignetcl
