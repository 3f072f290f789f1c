// Runs GUARDW in this process on the offscreen platform, from a program directory of
// the test's own, and drives it through the automation interface.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "guardw/admin_app.h"
#include "guardw/resources.h"
#include "platform/gui/charset.h"
#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/win/instance.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_program_test.h"

namespace guardw_test {

inline constexpr char kErrorCaption[] = "Vigilor Administrator - Error message";
inline constexpr char kNoHelp[] = "Help not available for menu item selected.";

using test::WaitForHelpTopic;
using test::WaitForMainWindow;

inline void StartEngine() { test::StartWindowEngine("guardw_tests"); }

class GuardWTest : public test::ProgramDirectoryTest {
 protected:
  void SetUp() override {
    StartEngine();
    gui::SetCharacterSet(gui::CharacterSet::Ansi);  // texts and names, as GUARDW starts
    MakeProgramDirectory("guardw", {"guardw.hlp", "prodvw.msg", "mscope.xpm"});
  }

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
};

}  // namespace guardw_test
