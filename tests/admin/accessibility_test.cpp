// ADMIN as a screen reader reads it through at-spi: its menus, its Open, New profile type
// and Password dialogs, each dumped from the accessibility bus while it is open.
#include <string>

#include <gtest/gtest.h>

#include "tests/admin/admin_fixture.h"
#include "tests/support/atspi_session.h"

namespace admin_test {
namespace {

using gui::Driver;
using test::AccessibleObject;
using test::AccessibleTree;
using test::Fields;

// GoogleTest owns the environment and deletes it. The variable exists only so that registration
// happens during static initialisation, before the tests run.
[[maybe_unused]] ::testing::Environment* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new test::AtSpiEnvironment);

constexpr int kOk = 1;

// Waits up to ten seconds for the dialog, then replaces tree with a fresh dump and looks the
// caption up in it. Use the result before the next call with the same tree. On a timeout tree
// keeps the previous dump, which the caller's failure message then prints.
const AccessibleObject* OpenWindow(Driver& driver, const std::string& caption, AccessibleTree& tree) {
  if (!driver.WaitForModal(caption, 10000).IsDialog()) return nullptr;
  tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
  return tree.Window("dialog", caption);
}

using AccessibilityTest = AdminTest;

TEST_F(AccessibilityTest, EveryFieldMenuItemAndRadioButtonIsReadAsWhatItIs) {
  // With this code in password.dat, Save asks for the password; without the file it would report
  // an error instead.
  SetPassword(kSecret);
  const std::string name = temp_.Path("new.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    AccessibleTree tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
    const AccessibleObject* main = tree.Window("frame", kMainTitle);
    ASSERT_NE(main, nullptr) << tree.text();
    test::ExpectMenuItems(*main, {{"Open...", "Ctrl+O"}, {"Exit", "F3"}, {"Determine...", "Ctrl+D"}, {"Help index", ""}});

    driver.PressKey(Qt::Key_O, gui::kControl);
    const AccessibleObject* open = OpenWindow(driver, kOpenCaption, tree);
    ASSERT_NE(open, nullptr) << tree.text();
    EXPECT_EQ(test::FieldsOf(*open), (Fields{{"text", "Filename:"}})) << tree.text();

    // No file has this name yet, so OK leads to the profile type question.
    driver.SetText(3003, name);
    driver.PressButton(kOk);
    const AccessibleObject* type = OpenWindow(driver, kTypeCaption, tree);
    ASSERT_NE(type, nullptr) << tree.text();
    EXPECT_NE(type->Find("radio button", "Master profile"), nullptr) << tree.text();
    EXPECT_NE(type->Find("radio button", "User profile"), nullptr) << tree.text();
    EXPECT_TRUE(type->AllOfRole("check box").empty()) << tree.text();

    // Without this choice OK would make a user profile, and the caption awaited below would never
    // appear.
    driver.PressButton(6002);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(name + " - Master profile", 10000).IsDialog());
    driver.PressButton(kOk);
    const AccessibleObject* password = OpenWindow(driver, kPasswordCaption, tree);
    ASSERT_NE(password, nullptr) << tree.text();
    // The label's own text ends in a blank, which the accessible name lacks.
    EXPECT_EQ(test::FieldsOf(*password), (Fields{{"password text", "Password:"}})) << tree.text();
    driver.PressButton(IDC_CANCEL);
  });
}

}  // namespace
}  // namespace admin_test
