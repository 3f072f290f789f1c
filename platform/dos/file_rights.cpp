#include "platform/dos/file_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace dos {
namespace {

// The creation mask, read without changing it (a second thread may create files).
mode_t CreationMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

FileRights RightsOfSystemPath(const std::string& systemPath) {
  struct stat info {};
  if (::stat(systemPath.c_str(), &info) != 0) return {};
  return {true, info.st_uid, info.st_gid, static_cast<std::uint32_t>(info.st_mode & 07777)};
}

void GiveRights(int fd, const FileRights& rights) {
  if (!rights.known) return;
  struct stat now {};
  if (::fstat(fd, &now) != 0) return;
  if (now.st_uid != rights.owner || now.st_gid != rights.group) {
    // Only root may give a file away; a member may give it any group of its own.
    if (::fchown(fd, rights.owner, rights.group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), rights.group) != 0) {
      // not a member of that group: the file keeps the user's own
    }
  }
  (void)::fchmod(fd, rights.mode);  // the system drops the set-group bit of a group not ours
}

void GiveNewFileRights(int fd, const std::string& systemDirectory) {
  struct stat file {}, directory {};
  if (::fstat(fd, &file) != 0) return;
  mode_t mode = 0666 & ~CreationMask();
  if (::stat(systemDirectory.c_str(), &directory) == 0 && (directory.st_mode & S_IWGRP) &&
      file.st_gid == directory.st_gid)
    mode |= 0060;
  (void)::fchmod(fd, mode);
}

std::string RandomNamePart() {
  static std::random_device source;  // the system's random bytes
  static const char kDigits[] = "0123456789abcdef";
  std::string part;
  for (int i = 0; i < 3; ++i) {
    unsigned value = source();
    for (int shift = 0; shift < 16; shift += 4) part += kDigits[(value >> shift) & 15];
  }
  return part;
}

}  // namespace dos
