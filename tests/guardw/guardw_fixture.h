// Runs GUARDW in this process on the offscreen platform, from a program directory of
// the test's own, and drives it through the automation interface.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "guardw/admin_app.h"
#include "guardw/resources.h"
#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/win/instance.h"
#include "tests/support/temp_dir.h"

namespace guardw_test {

inline constexpr char kErrorCaption[] = "Vigilor Administrator - Error message";
inline constexpr char kNoHelp[] = "Help not available for menu item selected.";

inline void StartEngine() {
  static int argc = 1;
  static char name[] = "guardw_tests";
  static char* argv[] = {name, nullptr};
  gui::Start(argc, argv);
}

class GuardWTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    programDir_ = temp_.Path("program");
    std::filesystem::create_directory(programDir_);
    for (const char* name : {"guardw.hlp", "prodvw.msg", "mscope.xpm"}) {
      std::filesystem::copy_file(std::string(VIGILOR_SOURCE_DIR) + "/data/guardw/" + name,
                                 programDir_ + "/" + name);
    }
  }

  void WriteProgramFile(const std::string& name, const std::string& bytes) {
    temp_.Write(std::string("program/") + name, bytes);
  }
  void RemoveProgramFile(const std::string& name) { std::filesystem::remove(programDir_ + "/" + name); }
  std::string ProgramFile(const std::string& name) const { return programDir_ + "/" + name; }

  // Runs GUARDW, as started from the program directory, with the script.
  int Run(const std::function<void(gui::Driver&)>& script) {
    win::HINSTANCE instance = win::OpenInstance(programDir_ + "/guardw", GuardWResources());
    char commandLine[] = "";
    int status = gui::RunScripted(
        [&] { return GuardWMain(instance, win::PreviousInstance(instance), commandLine, win::SW_SHOWNORMAL); },
        script);
    win::CloseInstance(instance);
    return status;
  }

  test::TempDir temp_;
  std::string programDir_;
};

// Waits for the main window to be up and painted.
inline bool WaitForMainWindow(gui::Driver& driver) {
  return driver.WaitFor([] { return gui::automation::Main().visible; });
}

inline bool WaitForHelpTopic(gui::Driver& driver, int topic) {
  return driver.WaitFor([topic] {
    gui::HelpState help = gui::automation::Help();
    return help.open && help.topic == topic;
  });
}

}  // namespace guardw_test
