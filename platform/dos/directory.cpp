/*
 * Reads and changes the process's current directory, converting names between the program's
 * character set and the system's. The saved directory skips that conversion and keeps the raw name
 * for the way back.
 */
#include "platform/dos/directory.h"

#include <unistd.h>

#include <climits>

#include "platform/dos/errors.h"
#include "platform/dos/system_text.h"

namespace dos {

std::string CurrentDirectory() {
  char buffer[PATH_MAX + 1];
  std::string directory;
  // A directory that the program's set cannot name counts as unknown, as one that is gone.
  if (!::getcwd(buffer, sizeof buffer) || !FromSystemName(buffer, directory)) return std::string();
  return directory;
}

bool ChangeDirectory(const std::string& path) {
  std::string systemPath;
  if (!ToSystemName(path, systemPath)) {
    SetLastError(kErrorInvalidArgument);
    return false;
  }
  if (::chdir(systemPath.c_str()) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

SavedDirectory::SavedDirectory() {
  char buffer[PATH_MAX + 1];
  if (::getcwd(buffer, sizeof buffer)) systemPath_ = buffer;
}

bool SavedDirectory::Restore() const {
  // Empty means that getcwd failed at construction; LastError is left as it was in this case.
  if (systemPath_.empty()) return false;
  if (::chdir(systemPath_.c_str()) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

}  // namespace dos
