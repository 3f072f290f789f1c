// Window-system sessions for the tests of the real thing: child processes, a private
// Xvfb display, windows found by their titles.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/run_program.h"

namespace test {

// A child process with extra environment entries, ended when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
      : pid_(SpawnChild(args, MergedEnvironment(environment))) {}
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGTERM);
      WaitWithDeadline(pid_, std::chrono::seconds(5));  // kills and reaps one that stays
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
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
  std::string result = CommandOutput(command);
  while (!result.empty() && (result.back() == '\n' || result.back() == ' ')) result.pop_back();
  return result;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Whether no X server holds the display: no lock file, no socket file, and its abstract
// socket free. An X server in another mount namespace (a private /tmp) leaves no file here
// but holds the abstract socket, where clients look first: a server started beside it
// would share its display.
inline bool DisplayFree(int number) {
  const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
  if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) return false;
  if (::access(socketPath.c_str(), F_OK) == 0) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, socketPath.data(), socketPath.size());  // abstract: a NUL first
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketPath.size())) == 0;
  ::close(fd);
  return free;
}

// Starts Xvfb on a free display of its own, chosen at random far above the ones people and
// other tools use, and waits until it takes connections (it writes the number into a pipe
// then); the display's name, or empty when none started. The server never resets: a reset,
// when its last client goes (a poll of the root window before the window manager is in),
// refuses connections for a moment, and a window manager that meets it does not start.
inline std::string StartDisplay(std::unique_ptr<Child>& server, const std::string& screen = "1024x768x24") {
  static std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int number = std::uniform_int_distribution<int>(200, 3999)(random);
    if (!DisplayFree(number)) continue;
    int fds[2];
    if (::pipe(fds) != 0) return "";
    server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", ":" + std::to_string(number), "-displayfd",
                                                              std::to_string(fds[1]), "-screen", "0", screen,
                                                              "-nolisten", "tcp", "-noreset"});
    ::close(fds[1]);
    std::string written = ReadUntilClosed(fds[0], std::chrono::seconds(30), '\n');
    ::close(fds[0]);
    if (written == std::to_string(number) + "\n") return ":" + std::to_string(number);
    server.reset();  // another server took the display meanwhile: try another
  }
  return "";
}

// Whether a window manager that has taken the display shows the windows mapped from now on.
// One that has just taken it may still be starting: openbox then leaves a window mapped
// meanwhile unmanaged and off the screen for good (6 of 30 starts at a load of 38, with the
// window mapped as soon as the root was redirected). A small window is shown until the window
// manager has put it on the screen, started anew every 3 s, up to 20 s. It is closed after,
// and waited for until it and its frame are gone: a window that goes while xdotool searches
// the windows ends the search with an error (a test's first search then found nothing).
inline bool ShowsNewWindows(const std::string& display) {
  const std::string search = "DISPLAY=" + display + " xdotool search --onlyvisible --name '^vigilor-probe$' 2>/dev/null";
  auto exists = [&](const std::string& window) {
    return Shell("xwininfo -display " + display + " -id " + window + " > /dev/null 2>&1");
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::string probe, frame;
    {
      Child shown({"xmessage", "-title", "vigilor-probe", "probe"}, {"DISPLAY=" + display});
      if (!WaitUntil([&] { return !(probe = Output(search)).empty(); }, std::chrono::seconds(3),
                     std::chrono::milliseconds(50)))
        continue;
      probe = probe.substr(0, probe.find('\n'));
      frame = Output("xwininfo -display " + display + " -id " + probe +
                     " -tree 2>/dev/null | grep 'Parent window id' | grep -v 'the root window' | awk '{print $4}'");
    }
    return WaitUntil([&] { return !exists(probe) && (frame.empty() || !exists(frame)); }, std::chrono::seconds(5));
  }
  return false;
}

// A window manager on the display: "openbox", "icewm" (its home in the directory given), or
// "twm" with a start-up file in the directory given (windows placed at once, no grab of the
// server, the server's own font), or "twm-stock" with the start-up file it comes with, or
// "twm-stock-opaque" with that file and moves drawn opaque: twm holds the display grabbed
// while it draws a move's outline (a click on a title starts one), and a click that xdotool
// sends would wait for its release behind that grab for good.
// Empty when it did not start. Waits until it has taken the display and shows new windows
// (not the stock twms, which leave a new window to be placed by hand).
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
  } else if (name == "twm-stock") {
    args = {"twm", "-f", "/etc/X11/twm/system.twmrc"};  // as installed: windows placed by hand
  } else if (name == "twm-stock-opaque") {
    std::string rc = directory + "/twmrc";
    std::filesystem::copy_file("/etc/X11/twm/system.twmrc", rc, std::filesystem::copy_options::overwrite_existing);
    if (FILE* file = std::fopen(rc.c_str(), "a")) {
      std::fputs("\nOpaqueMove\n", file);
      std::fclose(file);
    }
    args = {"twm", "-f", rc};
  }
  std::vector<std::string> environment = {"DISPLAY=" + display};
  if (name == "icewm") environment.push_back("HOME=" + directory);  // whatever it keeps stays in the test's directory
  // A window manager has taken the display once it redirects the root window's children;
  // up to 15 s on a busy machine. One that ended before (it could not open the display) is
  // started again, twice at most.
  for (int start = 0; start < 3; ++start) {
    auto manager = std::make_unique<Child>(args, environment);
    int ended = -1;
    bool taken = WaitUntil(
        [&] {
          ended = manager->Wait(0);
          return ended != -1 || Output("DISPLAY=" + display + " xwininfo -root -events 2>/dev/null")
                                        .find("SubstructureRedirect") != std::string::npos;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(50));
    if (taken && ended == -1) {
      if (!name.starts_with("twm-stock") && !ShowsNewWindows(display)) {
        std::fprintf(stderr, "%s took %s but shows no new window\n", name.c_str(), display.c_str());
        return nullptr;
      }
      return manager;
    }
    if (ended != -1)
      std::fprintf(stderr, "%s ended with status %d before it took %s\n", name.c_str(), ended, display.c_str());
  }
  return nullptr;
}

// A window property as xprop prints it.
inline std::string Property(const std::string& display, const std::string& window, const std::string& name) {
  return Output("xprop -display " + display + " -id " + window + " " + name + " 2>/dev/null");
}

// Where a window lies on the screen, as xwininfo tells it: of the window itself, or with
// frame set, of the window manager's frame round it (the child of the root that holds it).
struct Area {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool Touches(const Area& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
  }
};
inline Area AreaOf(const std::string& display, const std::string& window, bool frame = false) {
  Area area;
  area.id = std::strtoul(window.c_str(), nullptr, 0);
  for (int depth = 0; depth < 16 && area.id != 0; ++depth) {
    std::string info = Output("xwininfo -display " + display + " -id " + std::to_string(area.id) + " -tree 2>/dev/null");
    auto number = [&info](const char* label) {
      std::size_t at = info.find(label);
      return at == std::string::npos ? 0ul : std::strtoul(info.c_str() + at + std::strlen(label), nullptr, 0);
    };
    unsigned long root = number("Root window id: "), parent = number("Parent window id: ");
    if (!frame || parent == root || parent == 0) {
      info = Output("xwininfo -display " + display + " -id " + std::to_string(area.id) + " 2>/dev/null");
      area.x = static_cast<int>(number("Absolute upper-left X: "));
      area.y = static_cast<int>(number("Absolute upper-left Y: "));
      area.width = static_cast<int>(number("Width: "));
      area.height = static_cast<int>(number("Height: "));
      if (parent == 0) area.id = 0;
      return area;
    }
    area.id = parent;
  }
  return Area{};
}

// Whether upper, with its frame, lies above lower in the display's stacking order.
inline bool IsStackedAbove(const std::string& display, const std::string& upper, const std::string& lower) {
  unsigned long top = AreaOf(display, upper, true).id, bottom = AreaOf(display, lower, true).id;
  if (top == 0 || bottom == 0 || top == bottom) return false;
  std::string children = Output("xwininfo -display " + display + " -root -children");  // the topmost first
  auto line = [&children](unsigned long id) {
    char start[32];
    std::snprintf(start, sizeof start, " 0x%lx ", id);
    return children.find(start);
  };
  std::size_t at = line(top), under = line(bottom);
  return at != std::string::npos && under != std::string::npos && at < under;
}

// Waits until the dialog lies above its owner and has the keyboard; false after 5 s.
inline bool WaitBackAbove(const std::string& display, const std::string& dialog, const std::string& owner) {
  for (int tries = 0; tries < 50; ++tries) {
    if (IsStackedAbove(display, dialog, owner) &&
        Output("DISPLAY=" + display + " xdotool getwindowfocus 2>/dev/null") == dialog) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A point of the window's client area below its menu bar that the other window's frame
// leaves free; empty when there is none.
inline std::string FreePoint(const Area& client, const Area& other) {
  for (int y = client.y + client.height - 5; y > client.y + 25; y -= 10) {
    for (int x = client.x + 5; x < client.x + client.width - 5; x += 10) {
      if (!other.Holds(x, y)) return std::to_string(x) + " " + std::to_string(y);
    }
  }
  return "";
}

// With a modal dialog up over its owner: a click on the owner's title bar, then one in its
// client area away from the dialog, each followed by half of the text typed once the dialog
// is back above the owner with the keyboard (which is expected).
inline void ClickOwnerAndType(const std::string& display, const std::string& dialog, const std::string& owner,
                              const std::string& text) {
  Area client = AreaOf(display, owner);
  std::string clientPoint = FreePoint(client, AreaOf(display, dialog, true));
  ASSERT_FALSE(clientPoint.empty()) << "the dialog covers its owner";
  const std::pair<std::string, std::string> clicks[] = {
      {std::to_string(client.x + 40) + " " + std::to_string(client.y - 8), text.substr(0, text.size() / 2)},
      {clientPoint, text.substr(text.size() / 2)},
  };
  for (const auto& [point, typed] : clicks) {
    SCOPED_TRACE(point);
    ASSERT_TRUE(Shell("DISPLAY=" + display + " timeout 10 xdotool mousemove " + point + " click 1"));
    EXPECT_TRUE(WaitBackAbove(display, dialog, owner))
        << "the dialog did not come back with the keyboard; the focus is on "
        << Output("DISPLAY=" + display + " xdotool getwindowfocus") << ", the dialog is " << dialog;
    ASSERT_TRUE(Shell("DISPLAY=" + display + " timeout 10 xdotool type " + ShellQuote(typed)));
  }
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

// The first visible window whose whole title matches the pattern, waiting up to 10 s. xdotool
// ends a search with an error when a window goes while it looks (a window manager's own come
// and go), so a search that ends with nothing found is made again until the time is up.
inline std::string FindWindow(const std::string& display, const std::string& titlePattern) {
  const std::string search = "DISPLAY=" + display + " timeout 10 xdotool search --sync --onlyvisible --name '^" +
                             titlePattern + "$' 2>/dev/null | head -1";
  std::string found;
  WaitUntil([&] { return !(found = Output(search)).empty(); }, std::chrono::seconds(10),
            std::chrono::milliseconds(100));
  return found;
}

// The configuration of a private session bus listening on the socket given, open to
// whoever reaches the socket (the test's own processes).
inline std::string SessionBusConfig(const std::string& socket) {
  return "<busconfig><type>session</type><listen>unix:path=" + socket +
         "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
}

}  // namespace test
