// A private Wayland compositor for the tests of the real thing: weston on its headless
// backend, its socket and runtime directory inside a directory of the test's own. A test
// process that runs a window program in itself points its environment at it before the
// window engine starts.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>

#include "platform/gui/driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace test {

class Weston {
 public:
  // Starts weston with its runtime directory under `directory`; Started() tells whether its
  // socket came up within 15 s. With xwayland, X clients reach it at XDisplay().
  explicit Weston(const std::string& directory, const std::string& size = "1024x768", bool xwayland = false)
      : log_(directory + "/weston.log") {
    runtime_ = directory + "/wayland-runtime";
    std::filesystem::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    socket_ = "vigilor-" + std::to_string(::getpid());
    std::string width = size.substr(0, size.find('x')), height = size.substr(size.find('x') + 1);
    // Ended with this process even when it dies of a client's fault before it can end it.
    std::vector<std::string> args = {"setpriv", "--pdeathsig", "TERM", "weston", "--backend=headless-backend.so",
                                     "--socket=" + socket_, "--width=" + width, "--height=" + height,
                                     "--idle-time=0", "--log=" + log_};
    if (xwayland) args.push_back("--xwayland");
    server_ = std::make_unique<Child>(args, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_});
    started_ = server_->Started() &&
               WaitUntil([&] { return std::filesystem::exists(runtime_ + "/" + socket_); }, std::chrono::seconds(15),
                         std::chrono::milliseconds(50));
  }

  bool Started() const { return started_; }
  const std::string& runtime() const { return runtime_; }
  const std::string& socket() const { return socket_; }
  // The X display of its XWayland (the server starts when the first X client comes), as its
  // log names it; empty without one.
  std::string XDisplay() const {
    std::string said = Output("sed -n 's/.*xserver listening on display \\(:[0-9]*\\).*/\\1/p' " + ShellQuote(log_));
    return said.substr(0, said.find('\n'));
  }
  // Whether the compositor still runs (a client's protocol error ends the client only).
  bool Running() { return server_->Wait(0) == -1; }

  // This process's window engine (started after this) comes up on the compositor, natively.
  void ServeThisProcess() const {
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::unsetenv("DISPLAY");
    // The headless compositor has no seat, and Qt's Wayland input method then reads a
    // keyboard that is not there as soon as an edit draws its cursor: the input method is
    // the client's own instead (none), as a desktop with a seat never needs.
    ::setenv("QT_IM_MODULE", "none", 1);
  }

 private:
  std::string log_, runtime_, socket_;
  std::unique_ptr<Child> server_;
  bool started_ = false;
};

// One compositor for a whole test program that runs a window program in itself on it
// (the window engine starts once): add it as a global test environment.
class WaylandEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    weston_ = std::make_unique<Weston>(dir_.path());
    ASSERT_TRUE(weston_->Started()) << "weston did not start";
    weston_->ServeThisProcess();
  }
  // The window engine holds its connection until the process ends, and a compositor that
  // went first would end the process with an error: weston ends with the process instead.
  void TearDown() override { weston_.release(); }

 private:
  TempDir dir_;
  std::unique_ptr<Weston> weston_;
};

// The top modal window is asked to become maximised, as the maximise button of a title bar
// drawn by the program itself asks it; then, within 5 s, it must be back in its own state
// and size with nothing lost: the same window, on the screen, of the size it had.
inline void ExpectMaximiseRefused(gui::Driver& driver) {
  auto top = [] { return QApplication::activeModalWidget(); };
  QWidget* before = driver.Call<QWidget*>(top);
  ASSERT_NE(before, nullptr) << "no modal window to maximise";
  QSize size = driver.Call<QSize>([&] { return before->size(); });
  driver.CallVoid([&] { before->windowHandle()->setWindowStates(Qt::WindowMaximized); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the compositor's answer comes
  EXPECT_TRUE(driver.WaitFor([&] {
    QWidget* now = top();
    return now == before && now->isVisible() && now->windowState() == Qt::WindowNoState && now->size() == size;
  })) << "the dialog was not kept as it was";
}

}  // namespace test
