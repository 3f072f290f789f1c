// Runs VIGNETCW in this process on the offscreen platform, on a relay of the test's own,
// with an alert server beside it on the tunnel.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>

#include "alert/win/resources.h"
#include "alert/win/vignetcw.h"
#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/ipx/tunnel.h"
#include "platform/win/instance.h"
#include "platform/win/local_heap.h"
#include "tests/alert/alert_server.h"
#include "tests/ipx/loopback_relay.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_program_test.h"

namespace vignetcw_test {

inline void StartEngine() { test::StartWindowEngine("vignetcw_tests"); }

class VignetCwTest : public test::ProgramDirectoryTest {
 protected:
  void SetUp() override {
    StartEngine();
    gui::SetCharacterSet(VignetCwResources().characterSet);
    win::SetLocalHeapSizeForTesting(-1);
    MakeProgramDirectory("vignetcw", {"vignetcw.xpm"});
  }
  void TearDown() override { win::SetLocalHeapSizeForTesting(-1); }

  // Runs VIGNETCW, as started from the program directory, with the script.
  int Run(const std::function<void(gui::Driver&)>& script) {
    win::HINSTANCE instance = win::OpenInstance(programDir_ + "/vignetcw", VignetCwResources());
    char commandLine[] = "";
    int status = gui::RunScripted(
        [&] { return vignetcw::WINMAIN(instance, win::PreviousInstance(instance), commandLine, win::SW_SHOWNORMAL); },
        script);
    win::CloseInstance(instance);
    return status;
  }
};

// A relay of the test's own, named by IPX_SERVER, and the alert server on it.
struct Network {
  Network() : server(relay.text()), alertServer(relay.address(), alert::kWindowsClientSocket) {}
  test::LoopbackRelay relay;
  test::ServerSetting server;
  test::AlertServer alertServer;
};

// Opening the icon shows the text with the information icon, and the window stays an icon.
inline void ExpectIconShows(gui::Driver& driver, const std::string& text) {
  driver.RestoreIcon();
  gui::automation::ModalState box = driver.WaitForModal(vignetcw::kAlertCaption);
  ASSERT_TRUE(box.IsMessageBox());
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.icon, gui::BoxIcon::Information);
  EXPECT_EQ(box.depth, 1);
  EXPECT_TRUE(driver.Call<bool>([] { return QApplication::activeModalWidget() != nullptr; }))
      << "the box the user opened the icon for is an ordinary box, which takes the keyboard";
  driver.AnswerMessageBox();
  ASSERT_TRUE(driver.WaitForNoModal());
  EXPECT_TRUE(driver.Main().iconic);
}

inline bool WaitForIcon(gui::Driver& driver) {
  return driver.WaitFor([] { return gui::automation::Main().iconic && vignetcw::initDone == 1; });
}

inline bool WaitForEnd(gui::Driver& driver) {
  return driver.WaitFor([&driver] { return driver.LoopEnded(); });
}

}  // namespace vignetcw_test
