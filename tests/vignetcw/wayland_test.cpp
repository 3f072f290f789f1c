// VIGNETCW natively on a Wayland compositor (weston, headless), where no icon of a minimised
// window is shown: its icon is an entry of the desktop's tray (a watcher of the test's own on
// a private session bus), and no window of its own is ever on the screen; without a tray it
// draws its icon itself.
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include "tests/alert/child_process.h"
#include "tests/support/session_bus.h"
#include "tests/support/wayland_session.h"
#include "tests/vignetcw/vignetcw_fixture.h"

namespace vignetcw_test {
namespace {

using gui::automation::ModalState;
using namespace std::chrono_literals;

// weston, a session bus and the tray's watcher on it, for this process's window engine.
class TrayDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    weston_ = std::make_unique<test::Weston>(dir_.path());
    ASSERT_TRUE(weston_->Started()) << "weston did not start";
    bus_ = std::make_unique<test::SessionBus>(dir_.path());
    ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not start";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    watcher_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{STATUS_NOTIFIER_WATCHER});
    ASSERT_EQ(watcher_->ReadLine(10s), std::optional<std::string>("watching")) << "the watcher did not start";
    weston_->ServeThisProcess();
    desktop = this;
  }
  // As for the other Wayland tests: the compositor ends with the process.
  void TearDown() override { weston_.release(); }

  // The service and path of the item that the process registered with the tray, within 10 s.
  std::optional<std::pair<std::string, std::string>> RegisteredBy(pid_t process) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> line = watcher_->ReadLine(1s);  // "registered SERVICE PATH"
      if (!line || line->rfind("registered ", 0) != 0) continue;
      std::string service = line->substr(11, line->find(' ', 11) - 11), path = line->substr(line->rfind(' ') + 1);
      std::string owner = test::Output(
          "timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
          "org.freedesktop.DBus.GetConnectionUnixProcessID string:" + service);
      if (owner.find("uint32 " + std::to_string(process)) != std::string::npos) return std::make_pair(service, path);
    }
    return std::nullopt;
  }
  const std::string& directory() const { return dir_.path(); }

  static inline TrayDesktop* desktop = nullptr;

 private:
  test::TempDir dir_;
  std::unique_ptr<test::Weston> weston_;
  std::unique_ptr<test::SessionBus> bus_;
  std::unique_ptr<test::ChildProcess> watcher_;
};

[[maybe_unused]] ::testing::Environment* const kDesktop = ::testing::AddGlobalTestEnvironment(new TrayDesktop);

// The tray's click on the item, as a desktop's tray sends it.
bool Activate(const std::string& service, const std::string& path) {
  return test::Shell("timeout 10 dbus-send --session --type=method_call --dest=" + service + " " + path +
                     " org.kde.StatusNotifierItem.Activate int32:0 int32:0");
}

// The item's menu, as the tray shows it, and a click on its entry with this label.
bool ClickMenuEntry(const std::string& service, const std::string& label) {
  std::string layout = test::Output("timeout 10 dbus-send --session --print-reply --dest=" + service +
                                    " /MenuBar com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string:");
  size_t at = layout.find("string \"" + label + "\"");
  size_t id = at == std::string::npos ? at : layout.rfind("int32 ", at);
  if (id == std::string::npos) return false;
  return test::Shell("timeout 10 dbus-send --session --type=method_call --dest=" + service +
                     " /MenuBar com.canonical.dbusmenu.Event int32:" + std::to_string(std::atoi(layout.c_str() + id + 6)) +
                     " string:clicked variant:int32:0 uint32:0");
}

// The program's windows on the screen, by title.
std::vector<std::string> ShownWindows(gui::Driver& driver) {
  return driver.Call<std::vector<std::string>>([] {
    std::vector<std::string> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible()) shown.push_back(window->title().toStdString());
    }
    return shown;
  });
}

using WaylandTest = VignetCwTest;

// The icon is the tray's entry: the program shows no window at start; the tray's click on
// it shows the last message's box alone and leaves it an icon; an alert comes in its box
// unasked all the same, and the next click shows that alert's text. Close in the entry's
// menu ends the program, as the icon's Close does.
TEST_F(WaylandTest, ItsIconIsATrayEntryThatOpensToTheLastMessageOnly) {
  Network network;
  test::AlertServer& alertServer = network.alertServer;
  ASSERT_TRUE(alertServer.connected());
  int status = Run([&](gui::Driver& driver) {
    ASSERT_EQ(driver.Call<std::string>([] { return QGuiApplication::platformName().toStdString(); }), "wayland");
    ASSERT_TRUE(WaitForIcon(driver));
    auto item = TrayDesktop::desktop->RegisteredBy(::getpid());
    ASSERT_TRUE(item.has_value()) << "no item registered with the tray";
    const auto& [service, path] = *item;
    std::this_thread::sleep_for(1s);  // a window that was coming would be shown by now
    EXPECT_EQ(ShownWindows(driver), std::vector<std::string>{}) << "a window of the program is on the screen";
    EXPECT_FALSE(driver.Main().visible);

    auto expectTheClickShows = [&](const std::string& text) {
      ASSERT_TRUE(Activate(service, path)) << "the item did not answer";
      ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
      ASSERT_TRUE(box.IsMessageBox());
      EXPECT_EQ(box.text, text);
      EXPECT_EQ(box.icon, gui::BoxIcon::Information);
      EXPECT_EQ(ShownWindows(driver), std::vector<std::string>{vignetcw::kAlertCaption}) << "the box alone";
      driver.AnswerMessageBox();
      ASSERT_TRUE(driver.WaitForNoModal());
      EXPECT_TRUE(driver.Main().iconic);
      EXPECT_EQ(ShownWindows(driver), std::vector<std::string>{});
    };
    expectTheClickShows(vignetcw::kNoMessageYet);

    alertServer.SendAlert("Virus found on F:\\DATA\\REPORT.DOC");
    EXPECT_EQ(alertServer.Answer(3s), alert::kShown);
    ModalState alertBox = driver.WaitForModal(vignetcw::kAlertCaption);
    ASSERT_TRUE(alertBox.IsMessageBox());
    EXPECT_EQ(alertBox.icon, gui::BoxIcon::Stop);
    EXPECT_TRUE(driver.Call<bool>([] { return QApplication::activeModalWidget() == nullptr; })) << "not unasked";
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForNoModal());
    expectTheClickShows("Virus found on F:\\DATA\\REPORT.DOC");
    ASSERT_TRUE(ClickMenuEntry(service, "_Close")) << "no Close in the entry's menu";
    EXPECT_TRUE(WaitForEnd(driver));
  });
  EXPECT_EQ(status, 0);
}

// Without a tray on the desktop (a bus with no watcher) the program draws its icon itself:
// the one surface it ever draws is the icon's, 72 by 56, as its protocol log shows.
TEST(WaylandWithoutATray, TheProgramDrawsItsOwnIconAndNoBlankWindow) {
  test::LoopbackRelay relay;
  ASSERT_TRUE(relay.running());
  const std::string dir = TrayDesktop::desktop->directory(), log = dir + "/no-tray.log";
  test::ChildProcess client(
      {"/bin/sh", "-c", "exec \"$0\" 2> \"$1\"", test::ProgramPath("vignetcw"), log},
      {"WAYLAND_DEBUG=client", "IPX_SERVER=" + relay.text(), "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-bus"});
  ASSERT_TRUE(client.started());
  auto buffers = [&] {
    std::vector<std::string> sizes;
    std::string text = test::CommandOutput("grep -o 'create_buffer(new id wl_buffer@[0-9]*, [0-9]*, [0-9]*, [0-9]*' " +
                                           test::ShellQuote(log) + " 2>/dev/null");
    for (size_t at = text.find("create_buffer"); at != std::string::npos; at = text.find("create_buffer", at + 1)) {
      std::string line = text.substr(at, text.find('\n', at) - at);
      sizes.push_back(line.substr(line.find(',', line.find(',') + 1) + 2));
    }
    return sizes;
  };
  for (int i = 0; i < 500 && buffers().empty(); ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(2s);  // the start is over, the icon drawn
  std::vector<std::string> drawn = buffers();
  ASSERT_FALSE(drawn.empty()) << "nothing drawn: " << test::CommandOutput("tail -20 " + test::ShellQuote(log));
  for (const std::string& size : drawn) EXPECT_EQ(size, "72, 56") << "a surface other than the icon was drawn";
  EXPECT_EQ(test::CommandOutput("grep -c get_toplevel " + test::ShellQuote(log)), "1\n") << "one window: the icon";
}

// Through XWayland, whose window manager makes no icons either: the program, on X, stands in
// the same tray; its main window is never mapped, before or after the tray's click, which
// shows the last message's box.
TEST(ThroughXWayland, ItsIconIsATrayEntryAndItsWindowIsNeverMapped) {
  if (!test::Shell("command -v Xwayland > /dev/null")) GTEST_SKIP() << "Xwayland is not installed";
  test::TempDir dir;
  test::Weston weston(dir.path(), "1024x768", true);
  ASSERT_TRUE(weston.Started()) << "weston did not start";
  std::string display = weston.XDisplay();
  ASSERT_FALSE(display.empty()) << "weston has no XWayland";
  test::LoopbackRelay relay;
  ASSERT_TRUE(relay.running());
  test::ChildProcess client({test::ProgramPath("vignetcw")},
                            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir.path(),
                             "IPX_SERVER=" + relay.text()});
  ASSERT_TRUE(client.started());
  auto item = TrayDesktop::desktop->RegisteredBy(client.pid());
  ASSERT_TRUE(item.has_value()) << "no item registered with the tray";
  const auto& [service, path] = *item;
  std::string mains = test::Output("DISPLAY=" + display + " xdotool search --name '^VIGNETCW$' 2>/dev/null");
  ASSERT_FALSE(mains.empty()) << "no window of the program";
  auto anyMapped = [&] {
    std::istringstream windows(mains);
    for (std::string window; std::getline(windows, window);) {
      if (test::Output("xwininfo -display " + display + " -id " + window).find("IsUnMapped") == std::string::npos)
        return true;
    }
    return false;
  };
  for (int i = 0; i < 10; ++i) {
    ASSERT_FALSE(anyMapped()) << "a window of the program is mapped";
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(Activate(service, path)) << "the item did not answer";
  EXPECT_FALSE(test::FindWindow(display, vignetcw::kAlertCaption).empty()) << "the click showed no box";
  EXPECT_FALSE(anyMapped()) << "a window of the program is mapped behind the box";
}

}  // namespace
}  // namespace vignetcw_test
