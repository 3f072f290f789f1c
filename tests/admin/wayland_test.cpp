// ADMIN natively on a Wayland compositor (weston, headless): its dialogs asked to become
// maximised, as the title bar's button asks, stay as they are and the program goes on.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/admin/admin_fixture.h"
#include "tests/support/wayland_session.h"

namespace admin_test {
namespace {

using gui::Driver;

[[maybe_unused]] ::testing::Environment* const kCompositor =
    ::testing::AddGlobalTestEnvironment(new test::WaylandEnvironment);

constexpr int kOk = 1;

using WaylandTest = AdminTest;

// The Open dialog, the new master profile's dialog and the Password dialog of its Save are
// each asked to maximise; the profile is then saved all the same.
TEST_F(WaylandTest, DialogsAskedToMaximiseStayAndTheSaveGoesThrough) {
  SetPassword(kSecret);
  const std::string name = temp_.Path("new.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_EQ(driver.Call<std::string>([] { return QGuiApplication::platformName().toStdString(); }), "wayland");
    driver.PressKey(Qt::Key_O, gui::kControl);
    ASSERT_TRUE(driver.WaitForModal(kOpenCaption, 10000).IsDialog());
    test::ExpectMaximiseRefused(driver);
    driver.SetText(3003, name);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kTypeCaption, 10000).IsDialog());
    driver.PressButton(6002);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(name + " - Master profile", 10000).IsDialog());
    test::ExpectMaximiseRefused(driver);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kPasswordCaption, 10000).IsDialog());
    test::ExpectMaximiseRefused(driver);
    driver.SetText(7003, kSecret);
    driver.PressButton(kOk);
    Box saved = NextBox(driver);
    EXPECT_EQ(saved.caption, kMessageCaption) << saved;
  });
  EXPECT_TRUE(std::filesystem::exists(name)) << "the master profile was not saved";
}

}  // namespace
}  // namespace admin_test
