/*
 * Runs a Windows program and keeps the record of its instance. RunWindowsProgram starts the
 * engine, opens the instance, hands it to the entry point and closes it afterwards. Opening tries
 * a file lock named after the module, and the outcome decides what PreviousInstance answers. Open
 * instances are counted, so the window service starts with the first and stops with the last.
 */
#include "platform/win/instance.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/dos/program_directory.h"
#include "platform/gui/charset.h"
#include "platform/gui/engine.h"
#include "platform/win/window_service.h"

namespace win {
namespace {

// The handle that stands for an earlier instance running in another process.
InstanceData earlierInstance;
int openInstances = 0;

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int TakeInstanceLock(const std::string& moduleName, bool& heldElsewhere) {
  std::string directory = UserDirectory();
  if (directory.empty()) return -1;
  std::string path = directory + "/" + moduleName + ".instance";
  // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
  // lock after this one ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // The kernel drops the lock when the descriptor closes, even after a crash, so a leftover file
  // blocks nobody.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only EWOULDBLOCK means that the lock is taken; errno is read before close can change it.
    heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

HINSTANCE OpenInstance(const std::string& moduleFileName, const Resources& resources) {
  auto* instance = new InstanceData;
  instance->moduleFileName = moduleFileName;
  instance->moduleName = NameOf(moduleFileName);
  instance->resources = &resources;
  instance->lockFd = TakeInstanceLock(instance->moduleName, instance->earlierRunning);
  if (openInstances++ == 0) StartWindowService();
  return instance;
}

void CloseInstance(HINSTANCE instance) {
  // earlierInstance is static and was never counted, so it must be neither deleted nor taken off
  // the count.
  if (!instance || instance == &earlierInstance) return;
  if (instance->lockFd >= 0) ::close(instance->lockFd);
  delete instance;
  if (--openInstances == 0) StopWindowService();
}

HINSTANCE PreviousInstance(HINSTANCE instance) {
  return instance && instance->earlierRunning ? &earlierInstance : nullptr;
}

std::string ProgramDirectory(HINSTANCE instance) {
  if (!instance) return std::string();
  std::size_t slash = instance->moduleFileName.rfind('/');
  // The slash is kept: "/opt/app/prog" gives "/opt/app/".
  return slash == std::string::npos ? std::string() : instance->moduleFileName.substr(0, slash + 1);
}

std::string RunningProgramFile() { return dos::ProgramPath(); }

int RunWindowsProgram(int argc, char** argv, const Resources& resources, WinMainFunction winMain) {
  if (!gui::HasDisplay()) {
    std::printf("%s\n", kNotUnderWindowsMessage);
    return 1;
  }
  static int engineArgc;
  engineArgc = argc;
  gui::Start(engineArgc, argv);
  gui::SetCharacterSet(resources.characterSet);
  HINSTANCE instance = OpenInstance(RunningProgramFile(), resources);
  std::string commandLine;
  int result = winMain(instance, PreviousInstance(instance), commandLine.data(), SW_SHOWNORMAL);
  CloseInstance(instance);
  return result;
}

}  // namespace win
