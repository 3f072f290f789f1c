// Runs ADMIN in this process on the offscreen platform, from a program directory of the
// test's own, and drives it through the automation interface.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "admin/main_window.h"
#include "admin/program_state.h"
#include "admin/resources.h"
#include "build_settings.h"
#include "core/password.h"
#include "platform/gui/charset.h"
#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/pm/resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_program_test.h"

namespace admin_test {

inline constexpr char kMainTitle[] = "Vigilor/2 Administrator";
inline constexpr char kErrorCaption[] = "Vigilor/2 Administrator - Error message";
inline constexpr char kMessageCaption[] = "Vigilor/2 Administrator - Message";
inline constexpr char kOpenCaption[] = "Open file";
inline constexpr char kTypeCaption[] = "New profile type";
inline constexpr char kPasswordCaption[] = "Password";
inline constexpr char kNewPasswordCaption[] = "New password";
inline constexpr char kDetermineCaption[] = "Determine password";
inline constexpr char kSecret[] = "Secret9";

using test::WaitForHelpTopic;
using test::WaitForMainWindow;

inline void StartEngine() {
  test::StartWindowEngine("admin_tests");
  gui::SetCharacterSet(gui::CharacterSet::Oem);
}

inline std::string CodeOf(std::string password) {
  std::string code;
  MakePasswordCode(password, code);
  return code;
}

class AdminTest : public test::ProgramDirectoryTest {
 protected:
  void SetUp() override {
    StartEngine();
    MakeProgramDirectory("admin", {"adminhlp.hlp", "admintut.hlp", "producta.msg", "admin.xpm"});
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(temp_.path());
  }
  void TearDown() override { std::filesystem::current_path(previousDir_); }

  void SetPassword(const std::string& password) { WriteProgramFile("password.dat", CodeOf(password)); }

  // Runs ADMIN, its program file in the program directory, with the script (and with
  // resources of the test's own when given).
  int Run(const std::function<void(gui::Driver&)>& script, const pm::Resources& resources = AdminResources()) {
    pm::SetProgram(programDir_ + "/admin", resources);
    static char name[] = "admin";
    static char* argv[] = {name, nullptr};
    // Whatever the script leaves open, the program is then asked to end, as by F3.
    return gui::RunScripted([&] { return AdminMain(1, argv); },
                            [&](gui::Driver& driver) {
                              script(driver);
                              driver.CallVoid([] { pm::WinPostMsg(hwndClient, pm::WM_CLOSE, 0, 0); });
                            });
  }

  std::filesystem::path previousDir_;
};

// The box that comes next: its text, caption and icon; it is answered.
struct Box {
  std::string text, caption;
  gui::BoxIcon icon = gui::BoxIcon::None;
  bool operator==(const Box&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << '"' << box.text << "\" / " << box.caption << " / icon " << static_cast<int>(box.icon);
}
inline Box NextBox(gui::Driver& driver) {
  gui::automation::ModalState box = driver.WaitForMessageBox(15000);
  if (!box.IsMessageBox()) {
    gui::automation::ModalState now = driver.Modal();
    return {"(no box; on top: " + now.caption + ")", "", gui::BoxIcon::None};
  }
  driver.AnswerMessageBox();
  // Gone once something else is on top: the window below, or the next box.
  driver.WaitFor([&] {
    gui::automation::ModalState now = gui::automation::Modal();
    return !now.IsMessageBox() || now.depth != box.depth || now.text != box.text;
  });
  return {box.text, box.caption, box.icon};
}

}  // namespace admin_test
