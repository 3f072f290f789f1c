// GUARDW as a screen reader reads it through at-spi: its menus, its Open, New profile type
// and master profile dialogs, each dumped from the accessibility bus while it is open.
#include <string>

#include <gtest/gtest.h>

#include "tests/guardw/guardw_fixture.h"
#include "tests/support/atspi_session.h"

namespace guardw_test {
namespace {

using gui::Driver;
using test::AccessibleObject;
using test::AccessibleTree;
using test::Fields;

// The initializer runs before main, which registers the environment ahead of RUN_ALL_TESTS as
// googletest requires. Googletest owns the object from then on, so nothing here may delete it; the
// variable exists for the sake of the call.
[[maybe_unused]] ::testing::Environment* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new test::AtSpiEnvironment);

constexpr int kFileName = 601, kOpenOk = 603, kTypeOk = 503;

// False means the dialog did not come up within the limit. The callers assert on it, so the tree
// is not read while an earlier dialog is still on top.
bool WaitForTemplate(Driver& driver, const std::string& name) {
  return driver.WaitFor([&] { return gui::automation::Modal().templateName == name; }, 10000);
}

using AccessibilityTest = GuardWTest;

// Each step waits for its dialog and then reads the tree anew, because a tree shows the bus as it
// was when read. The object pointers point into the tree, so each one is used up before the tree
// is assigned again.
TEST_F(AccessibilityTest, EveryFieldMenuItemGroupAndRadioButtonIsReadAsWhatItIs) {
  const std::string name = temp_.Path("new.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    AccessibleTree tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
    const AccessibleObject* main = tree.Window("frame", "Vigilor Administrator");
    ASSERT_NE(main, nullptr) << tree.text();
    test::ExpectMenuItems(*main, {{"Open...", "Ctrl+O"}, {"Exit", "F3"}, {"New...", "Ctrl+N"},
                                  {"Product information...", "Ctrl+P"}});

    driver.PressKey(Qt::Key_O, gui::kControl);
    ASSERT_TRUE(WaitForTemplate(driver, "OPENDLG"));
    tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
    const AccessibleObject* open = tree.Window("dialog", "Open file");
    ASSERT_NE(open, nullptr) << tree.text();
    EXPECT_EQ(test::FieldsOf(*open), (Fields{{"text", "Filename:"}})) << tree.text();

    // The file does not exist, which is why OK leads to the question of the profile type instead
    // of straight to a profile.
    driver.SetText(kFileName, name);
    driver.PressButton(kOpenOk);
    ASSERT_TRUE(WaitForTemplate(driver, "NEWTYPEDLG"));
    tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
    const AccessibleObject* type = tree.Window("dialog", "New profile type");
    ASSERT_NE(type, nullptr) << tree.text();
    EXPECT_NE(type->Find("radio button", "Master profile"), nullptr) << tree.text();
    EXPECT_NE(type->Find("radio button", "User profile"), nullptr) << tree.text();
    EXPECT_TRUE(type->AllOfRole("check box").empty()) << tree.text();

    // Nothing is selected first: the master profile is the choice the dialog starts with, so OK
    // opens MASTERDLG.
    driver.PressButton(kTypeOk);
    ASSERT_TRUE(WaitForTemplate(driver, "MASTERDLG"));
    tree = test::AtSpiEnvironment::Desktop().ReadThisProcess();
    const AccessibleObject* master = tree.Window("dialog", name + " - Master profile");
    ASSERT_NE(master, nullptr) << tree.text();
    EXPECT_EQ(test::FieldsOf(*master), (Fields{{"text", "Command:"}})) << tree.text();
    // each group box is named by its caption and holds its members: every check box is in one
    std::vector<const AccessibleObject*> groups = master->AllOfRole("panel");
    EXPECT_EQ(groups.size(), 6u) << tree.text();
    // Adds up the check boxes found under each panel. A box outside the panels would make the sum
    // smaller than the dialog's own count, for example 11 against 12, and a box found under two
    // panels would make it larger.
    std::size_t grouped = 0;
    for (const AccessibleObject* group : groups) {
      EXPECT_FALSE(group->name.empty()) << tree.text();
      EXPECT_FALSE(group->children.empty()) << group->name;
      grouped += group->AllOfRole("check box").size();
    }
    EXPECT_EQ(grouped, master->AllOfRole("check box").size());
    EXPECT_EQ(grouped, 12u) << tree.text();
    // The lookups below start at this panel, not at the dialog, so a box that had moved to another
    // group fails here although the totals above still agree.
    const AccessibleObject* actions = master->Find("panel", "Allow user actions");
    ASSERT_NE(actions, nullptr) << tree.text();
    for (const char* box : {"Disinfect", "Erase/Replace", "Ignore", "Stop checking", "Check network drives",
                            "Force thorough check"}) {
      EXPECT_NE(actions->Find("check box", box), nullptr) << box;
    }
    const AccessibleObject* command = master->Find("panel", "Command issued when virus is found");
    ASSERT_NE(command, nullptr) << tree.text();
    EXPECT_NE(command->Find("text", "Command:"), nullptr) << tree.text();
    driver.PressButton(win::IDCANCEL);
  });
}

}  // namespace
}  // namespace guardw_test
