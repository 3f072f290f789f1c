// Program instances: the module a program runs from, its resources, whether an earlier
// instance of the same module runs for this user, and the entry point that starts a
// Windows program on this platform.
#pragma once

#include <map>
#include <string>

#include "platform/win/resources.h"
#include "platform/win/window_procedure.h"
#include "platform/win/windows.h"

namespace win {

struct InstanceData {
  std::string moduleFileName;  // the program file, a full path
  std::string moduleName;      // its name without directory
  const Resources* resources = nullptr;
  int lockFd = -1;             // held while the instance runs
  bool earlierRunning = false; // another process holds the lock
  std::map<std::string, WNDCLASS> windowClasses;  // registered by the program, by name
};

// An instance of the module at that path. It holds the user's instance lock of the
// module name while it runs, and serves the lookup of its windows by other programs.
HINSTANCE OpenInstance(const std::string& moduleFileName, const Resources& resources);
void CloseInstance(HINSTANCE instance);
// Non-null when an earlier instance of the same module runs for this user.
HINSTANCE PreviousInstance(HINSTANCE instance);

// The directory of the instance's program file, with its final '/'; "" without one.
std::string ProgramDirectory(HINSTANCE instance);

// The full name of the running program file.
std::string RunningProgramFile();

// What a Windows program file does when started: without a graphical display it prints
// the message that such programs carry and ends with status 1; otherwise it starts the
// engine and calls the program's entry point with its instance, the previous instance,
// the command line and the show state, and returns the entry point's result.
using WinMainFunction = int (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
int RunWindowsProgram(int argc, char** argv, const Resources& resources, WinMainFunction winMain);

inline constexpr char kNotUnderWindowsMessage[] = "This program must be run under Microsoft Windows.";

}  // namespace win
