/*
 * Turns the path into a system name, then appends the line and its newline through a descriptor
 * that lives for this one call.
 */
#include "platform/dos/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/system_text.h"

namespace dos {

bool AppendLine(const std::string& path, const std::string& line) {
  std::string systemPath;
  if (!ToSystemName(path, systemPath)) {
    SetLastError(kErrorInvalidArgument);
    return false;
  }
  int fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  std::string text = line + "\n";
  LetWritesFailPastTheFileSizeLimit();
  std::size_t done = 0;
  bool ok = true;
  // A write may take only part: 10 bytes going out as 4 and 6 move done from 0 to 4 to 10.
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // The descriptor is closed after a failed write too, but that first error stays the recorded
  // one.
  if (::close(fd) != 0 && ok) {
    SetLastErrorFromErrno();
    ok = false;
  }
  return ok;
}

}  // namespace dos
