// Window-system sessions for the tests of the real thing: child processes, a private
// Xvfb display, windows found by their titles.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"

extern char** environ;

namespace test {

// A child process with extra environment entries, ended when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGTERM);
      if (!WaitWithDeadline(pid_, std::chrono::seconds(5))) return;  // killed and reaped there
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // The exit status once the process ends, -1 when it is still running after the time.
  int Wait(int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// What a shell command prints, without the trailing line ends and blanks.
inline std::string Output(const std::string& command) {
  std::string result;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) result += buffer;
    ::pclose(pipe);
  }
  while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
  return result;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Starts Xvfb on a display it picks itself (it writes the number into a pipe); the
// display's name, or empty when it did not start.
inline std::string StartDisplay(std::unique_ptr<Child>& server, const std::string& screen = "1024x768x24") {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                            "0", screen, "-nolisten", "tcp"});
  ::close(fds[1]);
  // Xvfb writes the number once it takes connections; a server that never does is not
  // waited for beyond the deadline.
  std::string number = ReadUntilClosed(fds[0], std::chrono::seconds(30));
  ::close(fds[0]);
  number = number.substr(0, number.find('\n'));
  return number.empty() ? "" : ":" + number;
}

// A window manager on the display: "openbox", or "twm" with a start-up file in the
// directory given (windows placed at once, no grab of the server, the server's own font).
// Empty when it did not start. Waits until it has taken the display.
inline std::unique_ptr<Child> StartWindowManager(const std::string& display, const std::string& name,
                                                 const std::string& directory) {
  std::vector<std::string> args = {name};
  if (name == "twm") {
    std::string rc = directory + "/twmrc";
    if (FILE* file = std::fopen(rc.c_str(), "w")) {
      std::fputs("RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\nTitleFont \"fixed\"\nResizeFont \"fixed\"\n"
                 "MenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n",
                 file);
      std::fclose(file);
    }
    args = {"twm", "-f", rc};
  }
  auto manager = std::make_unique<Child>(args, std::vector<std::string>{"DISPLAY=" + display});
  // A window manager has taken the display once it redirects the root window's children;
  // up to 15 s on a busy machine.
  for (int tries = 0; tries < 300; ++tries) {
    if (Output("DISPLAY=" + display + " xwininfo -root -events 2>/dev/null").find("SubstructureRedirect") !=
        std::string::npos) {
      return manager;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// A window property as xprop prints it.
inline std::string Property(const std::string& display, const std::string& window, const std::string& name) {
  return Output("xprop -display " + display + " -id " + window + " " + name + " 2>/dev/null");
}

// Whether the window is on the screen (mapped, and its parents too).
inline bool IsViewable(const std::string& display, const std::string& window) {
  return Output("xwininfo -display " + display + " -id " + window + " 2>/dev/null").find("IsViewable") !=
         std::string::npos;
}

// What a window manager lets the user do with a dialog or box: it may be neither maximised
// nor resized, it is a dialog owned by another window, and asked to become an icon it is
// back on the screen a moment later, with the window it belongs to.
inline void ExpectDialogToTheWindowManager(const std::string& display, const std::string& window,
                                           const std::string& owner) {
  std::string actions = Property(display, window, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("RESIZE"), std::string::npos) << actions;
  EXPECT_NE(Property(display, window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG,"), std::string::npos);
  if (!owner.empty()) {
    EXPECT_NE(Property(display, window, "WM_TRANSIENT_FOR").find("window id"), std::string::npos);
  }
  EXPECT_TRUE(Shell("DISPLAY=" + display + " xdotool windowminimize " + window));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(IsViewable(display, window)) << "the dialog became an icon";
  if (!owner.empty()) {
    EXPECT_TRUE(IsViewable(display, owner)) << "the owner became an icon";
  }
  EXPECT_NE(Property(display, window, "WM_STATE").find("Normal"), std::string::npos);
}

// The first visible window whose whole title matches the pattern, waiting up to 10 s.
inline std::string FindWindow(const std::string& display, const std::string& titlePattern) {
  return Output("DISPLAY=" + display + " timeout 10 xdotool search --sync --onlyvisible --name '^" + titlePattern +
                "$' 2>/dev/null | head -1");
}

}  // namespace test
