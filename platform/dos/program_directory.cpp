#include "platform/dos/program_directory.h"

#include <unistd.h>

#include <climits>

namespace dos {

std::string ProgramPath() {
  char buffer[PATH_MAX + 1];
  ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ProgramDirectoryOf(const std::string& programPath) {
  auto slash = programPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return programPath;
  return programPath.substr(0, slash);
}

std::string ProgramDirectory() { return ProgramDirectoryOf(ProgramPath()); }

}  // namespace dos
