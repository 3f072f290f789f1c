// Finding, restoring and activating the windows of this user's other Windows programs:
// every process serves its own windows on a local socket in a directory of the user's.
#pragma once

#include <string>

#include "platform/win/windows.h"

namespace win {

// The user's directory for instance locks and window services of this display (or Wayland
// session) and this build of the kit: a program started on another display, or of another
// build, neither counts as an earlier instance nor finds these windows. "" when it cannot
// be had safely (then each program sees only its own windows). Asked once the window engine
// has started.
std::string UserDirectory();

void StartWindowService();
void StopWindowService();

// A visible top-level window of this process by class name and title (either may be
// empty), or null.
HWND FindLocalWindow(const std::string& className, const std::string& title);
// A window of another process by class name and title (either may be empty), or null.
HWND FindRemoteWindow(const std::string& className, const std::string& title);
bool RemoteShowWindow(HWND window, int command);
bool RemoteActivate(HWND window);

}  // namespace win
