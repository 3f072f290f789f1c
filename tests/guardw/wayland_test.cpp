// GUARDW natively on a Wayland compositor (weston, headless): its dialogs asked to become
// maximised, as the title bar's button asks, stay as they are and the program goes on.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/guardw/guardw_fixture.h"
#include "core/password.h"
#include "tests/support/wayland_session.h"

namespace guardw_test {
namespace {

using gui::Driver;

[[maybe_unused]] ::testing::Environment* const kCompositor =
    ::testing::AddGlobalTestEnvironment(new test::WaylandEnvironment);

constexpr char kPassword[] = "Secret";

bool WaitForTemplate(Driver& driver, const std::string& name) {
  return driver.WaitFor([&] { return gui::automation::Modal().templateName == name; }, 10000);
}

using WaylandTest = GuardWTest;

// The Open dialog, the new profile's master dialog and the Password dialog of its Save are
// each asked to maximise; the profile is then saved all the same.
TEST_F(WaylandTest, DialogsAskedToMaximiseStayAndTheSaveGoesThrough) {
  std::string code;
  std::string password = kPassword;
  MakePasswordCode(password, code);
  WriteProgramFile("password.dat", code);
  const std::string name = temp_.Path("new.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_EQ(driver.Call<std::string>([] { return QGuiApplication::platformName().toStdString(); }), "wayland");
    driver.PressKey(Qt::Key_O, gui::kControl);
    ASSERT_TRUE(WaitForTemplate(driver, "OPENDLG"));
    test::ExpectMaximiseRefused(driver);
    driver.SetText(601, name);
    driver.PressButton(603);
    ASSERT_TRUE(WaitForTemplate(driver, "NEWTYPEDLG"));
    driver.PressButton(503);
    ASSERT_TRUE(WaitForTemplate(driver, "MASTERDLG"));
    test::ExpectMaximiseRefused(driver);
    driver.PressButton(321);
    ASSERT_TRUE(WaitForTemplate(driver, "PASSWRDDLG"));
    test::ExpectMaximiseRefused(driver);
    driver.TypeText(701, kPassword);
    driver.PressButton(703);
    gui::automation::ModalState box = driver.WaitForMessageBox(10000);
    EXPECT_EQ(box.text, "Current settings saved.");
    driver.AnswerMessageBox();
    EXPECT_TRUE(WaitForTemplate(driver, "MASTERDLG"));
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal(10000));
  });
  EXPECT_TRUE(std::filesystem::exists(name)) << "the master profile was not saved";
}

}  // namespace
}  // namespace guardw_test
