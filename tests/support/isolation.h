// Conditions that a child process of a test puts itself under, so that the code under test
// meets a disk as users meet it: permission bits that hold also for a test run by root, and
// a small disk that fills up. Each is the child's alone (its own user or mount namespace)
// and ends with it. Each returns false when the system does not allow it; the test then
// says so and skips.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace test {

inline bool WriteProcFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Root writes wherever it likes; this process and its programs lose that power and keep
// only what the permission bits give the owner of the files (root stands as an ordinary
// user in a user namespace of its own). A process that is not root has nothing to lose.
inline bool LoseWriteOverride() {
  if (::geteuid() != 0) return true;
  if (::unshare(CLONE_NEWUSER) != 0) return false;
  constexpr uid_t kOrdinaryUser = 1000;
  if (!WriteProcFile("/proc/self/uid_map", std::to_string(kOrdinaryUser) + " 0 1\n")) return false;
  return ::setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) == 0;
}

// Mounts an empty file system of `bytes` (a multiple of the page size) over a directory,
// for this process and its programs only.
inline bool MountSmallDisk(const std::string& directory, std::size_t bytes) {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
  } else {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
      return false;
  }
  // Nothing mounted here may reach the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  return ::mount("vigilor-test", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace test
