// A desktop of the test's own for the real tests: Xvfb, a private session bus whose
// socket lies in the test's directory, dunst as its notification daemon, and dbus-monitor
// writing down every call to and signal of the notification service. HOME, XDG_RUNTIME_DIR
// and XDG_CONFIG_HOME of all of them lie in the test's directory.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/alert/tunnel_servers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace test {

class Desktop {
 public:
  // Without the daemon, a bus with no notification service until StartDaemon; with
  // startedBy, a bus that starts one with that command when it is first called.
  explicit Desktop(bool withDaemon = true, const std::string& startedBy = "") {
    display_ = StartDisplay(xvfb_);
    if (display_.empty()) return;
    std::filesystem::create_directories(dir_.Path("config/dunst"));
    // Top left, so that a click finds it; a click runs the notification's one action.
    dir_.Write("config/dunst/dunstrc",
               "[global]\norigin = top-left\noffset = 0x0\nwidth = 600\nfont = DejaVu Sans 10\n"
               "mouse_left_click = do_action, close_current\n");
    std::string config = SessionBusConfig(dir_.Path("bus"));
    if (!startedBy.empty()) {
      std::filesystem::create_directories(dir_.Path("services"));
      dir_.Write("services/notifications.service",
                 "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" + startedBy + "\n");
      config.insert(config.rfind("</busconfig>"), "<servicedir>" + dir_.Path("services") + "</servicedir>");
    }
    dir_.Write("bus.conf", config);
    address_ = "unix:path=" + dir_.Path("bus");
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + dir_.Path("bus.conf"), "--nofork"},
        Environment());
    if (!WaitUntil([&] { return dir_.Has("bus"); }, std::chrono::seconds(10))) return;
    if (withDaemon && !StartDaemon()) return;
    monitor_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec dbus-monitor --address \"$0\" \"interface='org.freedesktop.Notifications'\" "
                                 "> \"$1\" 2>&1",
                                 address_, dir_.Path("monitor.log")},
        Environment());
    // The monitor has begun once it has said that it gave up its own name.
    ready_ = WaitUntil([&] { return Monitored().find("NameLost") != std::string::npos; }, std::chrono::seconds(10));
  }

  // dunst on the display and the bus, once it holds the service's name.
  bool StartDaemon() {
    dunst_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dunst", "-config", dir_.Path("config/dunst/dunstrc")}, Environment());
    return WaitUntil([&] { return DaemonHas("org.freedesktop.Notifications"); }, std::chrono::seconds(10));
  }

  bool ready() const { return ready_; }
  const std::string& busAddress() const { return address_; }
  const std::string& display() const { return display_; }
  const TempDir& dir() const { return dir_; }

  // The environment of every program of the desktop, the client's included.
  std::vector<std::string> Environment() const {
    return {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.Path("config"),
            "DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + address_};
  }

  // What dbus-monitor has written down so far.
  std::string Monitored() const { return dir_.Read("monitor.log"); }

  // A shell command on the desktop's bus and display, and what it prints.
  std::string Run(const std::string& command) const {
    std::string environment;
    for (const std::string& entry : Environment()) environment += ShellQuote(entry) + " ";
    return Output("env " + environment + command + " 2>&1");
  }

  bool DaemonHas(const std::string& name) const {
    return Run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
               "org.freedesktop.DBus.NameHasOwner string:" + name)
               .find("boolean true") != std::string::npos;
  }

  // How many notifications dunst has on the screen.
  int Displayed() const { return std::atoi(Run("dunstctl count displayed").c_str()); }

  bool Screenshot(const std::string& png) const { return Shell("import -display " + display_ + " -window root " + png); }

 private:
  TempDir dir_;
  std::unique_ptr<Child> xvfb_;
  std::string display_, address_;
  std::unique_ptr<ChildProcess> bus_, dunst_, monitor_;
  bool ready_ = false;
};

}  // namespace test
