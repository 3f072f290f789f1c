#include "platform/dos/directory.h"

#include <unistd.h>

#include <climits>

#include "platform/dos/errors.h"

namespace dos {

std::string CurrentDirectory() {
  char buffer[PATH_MAX + 1];
  if (!::getcwd(buffer, sizeof buffer)) return std::string();
  return buffer;
}

bool ChangeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

}  // namespace dos
