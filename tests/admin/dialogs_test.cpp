// ADMIN's open, profile and password dialogs, offscreen, with the files they leave.
#include <algorithm>
#include <ctime>
#include <optional>

#include <QApplication>

#include "core/crc_stamp.h"
#include "platform/dos/code_page.h"
#include "platform/pm/test_view.h"
#include "tests/admin/admin_fixture.h"
#include "tests/support/run_program.h"

namespace admin_test {
namespace {

using gui::Driver;
using gui::kControl;
using gui::automation::ModalState;

constexpr int kOk = 1, kCancel = 2;
constexpr const char* kInstallation = vigilor::build::kInstallationPassword;
constexpr const char* kMasterOld = vigilor::build::kMasterOldPassword;
constexpr int kMasterBoxes[] = {4003, 4004, 4005, 4006, 4016, 4007, 4018, 4009, 4010, 4012, 4013, 4015};

Box Error(const std::string& text) { return {text, kErrorCaption, gui::BoxIcon::Stop}; }
Box Information(const std::string& text) { return {text, kMessageCaption, gui::BoxIcon::Information}; }

// The three fields of the new password dialog filled and OK pressed.
void ChangePassword(Driver& driver, const std::string& old, const std::string& fresh, const std::string& again) {
  driver.SetText(8007, old);
  driver.SetText(8003, fresh);
  driver.SetText(8005, again);
  driver.PressButton(kOk);
}

// File, Open; the open file dialog once it is up.
ModalState OpenFileDialog(Driver& driver) {
  driver.PressKey(Qt::Key_O, kControl);
  return driver.WaitForModal(kOpenCaption);
}

void TypeNameAndOk(Driver& driver, const std::string& name) {
  ASSERT_TRUE(OpenFileDialog(driver).IsDialog());
  driver.SetText(3003, name);
  driver.PressButton(kOk);
}

// A new profile of the kind: the name typed, the kind chosen (none: OK without a choice).
ModalState NewProfile(Driver& driver, const std::string& name, int kindButton) {
  TypeNameAndOk(driver, name);
  if (!driver.WaitForModal(kTypeCaption).IsDialog()) return {};
  if (kindButton) driver.PressButton(kindButton);
  driver.PressButton(kOk);
  return driver.WaitForModal(name + (kindButton == 6002 ? " - Master profile" : " - User profile"));
}

// Save with the password typed in the password dialog; the box that follows is returned.
Box SaveWithPassword(Driver& driver, const std::string& password) {
  driver.PressButton(kOk);
  if (!driver.WaitForModal(kPasswordCaption).IsDialog()) return {"(no password dialog)", "", gui::BoxIcon::None};
  driver.SetText(7003, password);
  driver.PressButton(kOk);
  return NextBox(driver);
}

TEST_F(AdminTest, OpenRefusesWhatItCannotOpenAndKeepsTheDialog) {
  temp_.Write("plain.txt", "AD_MASTER.1\r\nAD_ALLOW_STOP.1\r\n");
  std::filesystem::create_directory(temp_.Path("locked"));
  temp_.Write("locked/readonly.prf", "AD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  std::filesystem::permissions(temp_.Path("locked/readonly.prf"), std::filesystem::perms::owner_read);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ModalState dialog = OpenFileDialog(driver);
    ASSERT_TRUE(dialog.IsDialog());
    EXPECT_EQ(dialog.focused, 3003);
    EXPECT_EQ(dialog.Text(3002), "Filename:");
    EXPECT_EQ(dialog.Text(1), "&OK");
    EXPECT_EQ(dialog.Text(2), "&Cancel");
    EXPECT_EQ(dialog.Text(3001), "&Help");
    EXPECT_EQ(driver.Call<std::vector<pm::SHORT>>([] { return pm::SystemMenuItems(QApplication::activeModalWidget()); }),
              (std::vector<pm::SHORT>{pm::SC_MOVE, pm::SC_CLOSE}));
    struct Case {
      std::string name;
      Box box;
    };
    for (const Case& c : std::vector<Case>{
             {"", Error("A filename has to be specified")},
             {temp_.Path("no/such/dir/new.prf"), Error("An invalid path was specified")},
             {temp_.Path("locked/readonly.prf"), Error("An invalid path was specified")},
             {temp_.Path("plain.txt"), Error("File is not a valid profile")},
             {temp_.path(), Error("An invalid path was specified")},
             // longer than a name may be: never cut to the name of another file
             {temp_.Path(std::string(300, 'a')), Error("An invalid path was specified")},
         }) {
      SCOPED_TRACE(c.name);
      driver.SetText(3003, c.name);
      driver.SetText(1, "&OK");
      driver.PressButton(kOk);
      EXPECT_EQ(NextBox(driver), c.box);
      ModalState after = driver.WaitForModal(kOpenCaption);
      EXPECT_TRUE(after.IsDialog());
      EXPECT_EQ(after.focused, 3003);
    }
    driver.PressButton(kCancel);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// Blanks are a name, tested as a path; a new name is absent until Save; cancelling the kind
// question goes back to the name.
TEST_F(AdminTest, ANewNameAsksForTheKindAndIsWrittenOnlyBySave) {
  SetPassword(kSecret);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, "   ");
    ModalState kind = driver.WaitForModal(kTypeCaption);
    ASSERT_TRUE(kind.IsDialog());
    EXPECT_EQ(kind.Control(6002)->check, 0);
    EXPECT_EQ(kind.Control(6003)->check, 0);
    EXPECT_EQ(kind.Text(6002), "Master profile");
    EXPECT_EQ(kind.Text(6003), "User profile");
    EXPECT_FALSE(temp_.Has("   ")) << "the test file is gone again";
    driver.PressButton(kCancel);
    ModalState open = driver.WaitForModal(kOpenCaption);
    EXPECT_EQ(open.focused, 3003);
    EXPECT_EQ(open.Text(3003), "   ");

    std::string name = temp_.Path("new.prf");
    driver.SetText(3003, name);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kTypeCaption).IsDialog());
    driver.PressButton(6002);
    driver.PressButton(kOk);
    ModalState master = driver.WaitForModal(name + " - Master profile");
    ASSERT_TRUE(master.IsDialog());
    EXPECT_FALSE(temp_.Has("new.prf"));
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
    EXPECT_EQ(CheckStamp(name), kStampDone);
    EXPECT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog()) << "the dialog stays after Save";
    driver.PressButton(kCancel);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// OK without a choice makes a user profile; it opens all indeterminate and, saved unchanged,
// writes none of the twelve flags.
TEST_F(AdminTest, ANewUserProfileIsAllUnsetAndSavesNoFlag) {
  SetPassword(kSecret);
  std::string name = temp_.Path("user.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ModalState user = NewProfile(driver, name, 0);
    ASSERT_TRUE(user.IsDialog());
    for (int box : kMasterBoxes) EXPECT_EQ(user.Control(box + 1000)->check, 2) << box + 1000;
    EXPECT_EQ(user.Text(5003), "Disinfect");
    EXPECT_EQ(user.Text(5005), "Ignore");
    EXPECT_EQ(user.Text(5021), "");
    EXPECT_EQ(user.Text(1), "&Save...");
    EXPECT_FALSE(user.Control(4022) || user.Control(5022)) << "no Default settings in the user dialog";
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  std::string written = temp_.Read("user.prf");
  EXPECT_EQ(written.substr(0, written.find("ZZ_CRC")),
            std::string("AA_00.Please do not edit this file at all.                    \r\n"
                        "AA_01.If you change it, Vigilor will not be able to run.\r\n"
                        "AD_MASTER.0\r\nAD_PASSWORD_STRING.") + CodeOf(kSecret) + "\r\nAD_PASSWORD.1\r\n");
}

TEST_F(AdminTest, DefaultSettingsPutTheDefaultsIntoTheBoxesOnly) {
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ModalState master = NewProfile(driver, temp_.Path("master.prf"), 6002);
    ASSERT_TRUE(master.IsDialog());
    for (int box : kMasterBoxes) driver.Call<bool>([box] {
        return gui::automation::ClickCheck(box);
      });
    driver.SetText(4021, "net send admin virus");
    driver.PressButton(4022);
    ModalState after = driver.WaitForModal(temp_.Path("master.prf") + " - Master profile");
    const int expected[] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(after.Control(kMasterBoxes[i])->check, expected[i]) << kMasterBoxes[i];
    EXPECT_EQ(after.Text(4021), "");
    EXPECT_FALSE(temp_.Has("master.prf"));
  });
}

// In both profile dialogs Tab goes from group to group (the first box of each is its tab
// stop), and the arrow keys move round the boxes of one group without changing any box.
TEST_F(AdminTest, TabGoesFromGroupToGroupAndArrowsMoveWithinOne) {
  struct Case {
    int kindButton, offset;
    std::vector<int> tabOrder;
  };
  const Case cases[] = {{6002, 0, {4003, 4018, 4009, 4012, 4015, 4021, kOk, kCancel, 4022, 4001}},
                        {6003, 1000, {5003, 5018, 5009, 5012, 5015, 5021, kOk, kCancel, 5001}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kindButton);
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      ModalState opened = NewProfile(driver, temp_.Path("keys.prf"), c.kindButton);
      ASSERT_TRUE(opened.IsDialog());
      auto focusReaches = [&](int id) {
        return driver.WaitFor([id] { return gui::automation::Modal().focused == id; });
      };
      std::vector<int> checks;
      for (int box : kMasterBoxes) checks.push_back(opened.Control(box + c.offset)->check);
      EXPECT_TRUE(focusReaches(c.tabOrder.front()));
      for (std::size_t i = 1; i <= c.tabOrder.size(); ++i) {
        driver.PressKey(Qt::Key_Tab);
        EXPECT_TRUE(focusReaches(c.tabOrder[i % c.tabOrder.size()])) << "tab " << i;
      }
      const std::pair<int, int> arrows[] = {
          {Qt::Key_Down, 4004}, {Qt::Key_Right, 4005}, {Qt::Key_Down, 4006}, {Qt::Key_Down, 4016},
          {Qt::Key_Down, 4007}, {Qt::Key_Down, 4003}, {Qt::Key_Up, 4007},    {Qt::Key_Left, 4016}};
      for (auto [key, next] : arrows) {
        driver.PressKey(key);
        EXPECT_TRUE(focusReaches(next + c.offset)) << "to " << next;
      }
      driver.PressKey(Qt::Key_Tab);
      ASSERT_TRUE(focusReaches(4018 + c.offset));
      driver.PressKey(Qt::Key_Down);  // a group of one box
      driver.PressKey(Qt::Key_Tab);
      ASSERT_TRUE(focusReaches(4009 + c.offset));
      driver.PressKey(Qt::Key_Up);
      EXPECT_TRUE(focusReaches(4010 + c.offset));
      ModalState after = driver.Modal();
      for (std::size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(after.Control(kMasterBoxes[i] + c.offset)->check, checks[i]) << kMasterBoxes[i];
      driver.PressButton(kCancel);
    });
  }
}

// password.dat decides what Save asks: the installation password's code opens the new
// password dialog; a missing or invalid file is reported and nothing is written.
TEST_F(AdminTest, SaveAsksForThePasswordThatPasswordDatCallsFor) {
  struct Case {
    const char* what;
    std::optional<std::string> passwordDat;
    const char* dialog;  // or nullptr
    Box box;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, nullptr, Error("Cannot find the PASSWORD.DAT file. Create a new password.")},
      {"line end", CodeOf(kSecret) + "\r\n", nullptr,
       Error("PASSWORD.DAT file format is invalid. Create a new password.")},
      {"installation", CodeOf(kInstallation), kNewPasswordCaption, {}},
      {"set up", CodeOf(kSecret), kPasswordCaption, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveProgramFile("password.dat");
    if (c.passwordDat) WriteProgramFile("password.dat", *c.passwordDat);
    std::string name = temp_.Path(std::string(c.what) + ".prf");
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
      driver.PressButton(kOk);
      if (c.dialog) {
        EXPECT_TRUE(driver.WaitForModal(c.dialog).IsDialog());
        driver.PressButton(kCancel);
      } else {
        EXPECT_EQ(NextBox(driver), c.box);
      }
      EXPECT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog());
    });
    EXPECT_FALSE(std::filesystem::exists(name)) << "nothing written";
  }
}

// The password dialog: the installation password is refused even when it is what
// password.dat holds; an empty one, a wrong one, and then the right one.
TEST_F(AdminTest, PasswordDialogRefusesTheBuiltInPasswords) {
  SetPassword(kInstallation);
  std::string name = temp_.Path("p.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
    // The installation password's code: Save opens the new password dialog; set one up.
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    ChangePassword(driver, kMasterOld, kSecret, kSecret);
    EXPECT_EQ(NextBox(driver), (Box{"New password was saved and will be used in all the master profiles created from now on",
                                   kMessageCaption, gui::BoxIcon::None}));
    EXPECT_EQ(NextBox(driver), Information("Current settings saved"));
    EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf(kSecret));
    // Now the password dialog.
    driver.PressButton(kOk);
    ModalState password = driver.WaitForModal(kPasswordCaption);
    ASSERT_TRUE(password.IsDialog());
    EXPECT_EQ(password.Text(7002), "Password: ");
    EXPECT_EQ(test::FieldNames(driver), (std::map<int, std::string>{{7003, "Password:"}}))
        << "a screen reader knows the field by its label";
    struct Case {
      std::string typed;
      Box box;
    };
    for (const Case& c : std::vector<Case>{{"  ", Error("The password needs to be specified")},
                                           {kInstallation, Error("Invalid password")},
                                           {kMasterOld, Error("Invalid password")},
                                           {"wrong", Error("Invalid password")}}) {
      SCOPED_TRACE(c.typed);
      driver.SetText(7003, c.typed);
      driver.PressButton(kOk);
      EXPECT_EQ(NextBox(driver), c.box);
      EXPECT_EQ(driver.WaitForModal(kPasswordCaption).focused, 7003);
    }
    driver.SetText(7003, std::string(" ") + "secret9 ");
    driver.PressButton(kOk);
    EXPECT_EQ(NextBox(driver), Information("Current settings saved"));
  });
  EXPECT_EQ(CheckStamp(name), kStampDone);
}

// The installation password's code in password.dat refuses the password dialog's OK too.
TEST_F(AdminTest, InstallationPasswordIsInvalidEvenWhenPasswordDatHoldsIt) {
  SetPassword(kSecret);
  std::string name = temp_.Path("q.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
    // password.dat is replaced while the dialog is open: the check reads it each time.
    driver.CallVoid([&] { WriteProgramFile("password.dat", CodeOf(kInstallation)); });
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    driver.PressButton(kCancel);
    driver.CallVoid([&] { WriteProgramFile("password.dat", CodeOf(kSecret)); });
    EXPECT_EQ(SaveWithPassword(driver, kInstallation), Error("Invalid password"));
  });
  EXPECT_FALSE(std::filesystem::exists(name));
}

// The new password dialog's checks in their order, letter case counting; the master old
// password is taken even without password.dat.
TEST_F(AdminTest, NewPasswordDialogChecksInItsOrder) {
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, kControl);
    ModalState dialog = driver.WaitForModal(kNewPasswordCaption);
    ASSERT_TRUE(dialog.IsDialog());
    EXPECT_EQ(dialog.focused, 8003);
    EXPECT_EQ(dialog.Text(8006), "Old password: ");
    EXPECT_EQ(dialog.Text(8002), "New password: ");
    EXPECT_EQ(dialog.Text(8004), "New password (again): ");
    struct Case {
      std::string old, fresh, again;
      Box box;
      int focus;
    };
    for (const Case& c : std::vector<Case>{
             {"", "abc", "abc", Error("The old password has to be specified"), 8007},
             {"x", " ", "abc", Error("A new password has to be specified"), 8003},
             {"x", "abc", "", Error("The new password needs to be entered again"), 8005},
             {"x", kInstallation, kInstallation, Error("You cannot use the installation password as your password."), 8003},
             {"x", "Secret9", "secret9", Error("The entries for the new password do not match"), 8005},
             {"x", "Secret9", "Secret9", Error("Cannot find the PASSWORD.DAT file. Create a new password."), -1},
         }) {
      SCOPED_TRACE(c.box.text);
      ChangePassword(driver, c.old, c.fresh, c.again);
      EXPECT_EQ(NextBox(driver), c.box);
      ModalState after = driver.WaitForModal(kNewPasswordCaption);
      ASSERT_TRUE(after.IsDialog());
      if (c.focus > 0) {
        EXPECT_EQ(after.focused, c.focus);
      }
    }
    driver.SetText(8007, kMasterOld);
    driver.PressButton(kOk);
    EXPECT_EQ(NextBox(driver), (Box{"New password was saved and will be used in all the master profiles created from now on",
                                   kMessageCaption, gui::BoxIcon::None}));
    EXPECT_TRUE(driver.WaitForNoModal());
    EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf("Secret9"));
    // The old password is now the one just set; a wrong one is refused.
    driver.PressKey(Qt::Key_N, kControl);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    ChangePassword(driver, "Secret8", "Other1", "Other1");
    EXPECT_EQ(NextBox(driver), Error("Invalid old password"));
    EXPECT_EQ(driver.WaitForModal(kNewPasswordCaption).focused, 8007);
    driver.PressButton(kCancel);
  });
}

// A password.dat that cannot be written: a clear error box, and the old password stays.
TEST_F(AdminTest, APasswordDatThatCannotBeWrittenKeepsTheOldPassword) {
  SetPassword(kSecret);
  // A file without any write permission is read-only for everyone, root included.
  std::filesystem::permissions(ProgramFile("password.dat"), std::filesystem::perms::owner_read);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, kControl);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    ChangePassword(driver, kSecret, "Other1", "Other1");
    EXPECT_EQ(NextBox(driver), Error("Settings cannot be saved - please check your harddrive"));
    EXPECT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    driver.PressButton(kCancel);
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf(kSecret));
}

// Today's date in the input; the challenge is the one vigprof gives for the same input.
TEST_F(AdminTest, DetermineDialogShowsTodaysDateAndTheChallenge) {
  SetPassword(kSecret);
  std::string shown;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_D, kControl);
    ModalState dialog = driver.WaitForModal(kDetermineCaption);
    ASSERT_TRUE(dialog.IsDialog());
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%Y/%m/%d", std::localtime(&now));
    EXPECT_EQ(dialog.Text(9003), today);
    EXPECT_EQ(dialog.focused, 9007);
    EXPECT_EQ(dialog.Text(9004), "Challenge password: ");
    struct Case {
      std::string input, password;
      Box box;
    };
    for (const Case& c : std::vector<Case>{
             {" ", kSecret, {"An input string needs to be specified", kErrorCaption, gui::BoxIcon::Information}},
             {"abc", "", {"The password needs to be specified", kErrorCaption, gui::BoxIcon::Information}},
             {"abc", "wrong", Error("An invalid password was specified")},
         }) {
      SCOPED_TRACE(c.box.text);
      driver.SetText(9003, c.input);
      driver.SetText(9007, c.password);
      driver.PressButton(kOk);
      EXPECT_EQ(NextBox(driver), c.box);
      EXPECT_EQ(driver.WaitForModal(kDetermineCaption).Text(9005), "");
    }
    driver.SetText(9003, " 2024/03/07 ");
    driver.SetText(9007, kSecret);
    driver.PressButton(kOk);
    EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Modal().Text(9005).empty(); }));
    shown = driver.Modal().Text(9005);
    driver.PressButton(kCancel);
  });
  test::ProgramResult vigprof =
      test::RunProgram("vigprof", {"challenge", "--dir", programDir_, "2024/03/07"}, std::string(kSecret) + "\n");
  EXPECT_EQ(vigprof.status, 0) << vigprof.err;
  EXPECT_NE(vigprof.out.find(shown), std::string::npos) << vigprof.out << " / shown " << shown;
  EXPECT_EQ(shown.size(), 8u);
}

// A password as long as the new password dialog takes is typed in full where it is asked
// for again: the password field of Save and of Determine password took the system's 32
// characters, so an administrator who had set a longer one could save nothing more.
TEST_F(AdminTest, APasswordAsLongAsNewTakesSavesAndAnswersAChallenge) {
  RemoveProgramFile("password.dat");
  const std::string password(40, 'k');
  const std::string longest = std::string(255, 'p');  // what the 256-character buffers read
  std::string shown, name;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    for (const std::string* typed : {&password, &longest}) {
      SCOPED_TRACE(typed->size());
      driver.PressKey(Qt::Key_N, kControl);
      ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
      driver.TypeText(8007, typed == &password ? kMasterOld : password);
      driver.TypeText(8003, *typed);
      driver.TypeText(8005, *typed);
      driver.PressButton(kOk);
      NextBox(driver);
      name = temp_.Path("long" + std::to_string(typed->size()) + ".prf");
      ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
      driver.PressButton(kOk);
      ASSERT_TRUE(driver.WaitForModal(kPasswordCaption).IsDialog());
      driver.TypeText(7003, *typed);
      driver.PressButton(kOk);
      EXPECT_EQ(NextBox(driver), Information("Current settings saved"));
      driver.PressButton(kCancel);
      driver.PressKey(Qt::Key_D, kControl);
      ASSERT_TRUE(driver.WaitForModal(kDetermineCaption).IsDialog());
      driver.SetText(9003, "2024/03/07");
      driver.TypeText(9007, *typed);
      driver.PressButton(kOk);
      EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Text(9005).size() == 8; }));
      shown = driver.Modal().Text(9005);
      driver.PressButton(kCancel);
    }
  });
  EXPECT_EQ(test::RunProgram("vigprof", {"check", name}).out, name + ": valid\n");
  test::ProgramResult vigprof =
      test::RunProgram("vigprof", {"challenge", "--dir", programDir_, "2024/03/07"}, longest + "\n");
  EXPECT_EQ(vigprof.status, 0) << vigprof.err;
  EXPECT_NE(vigprof.out.find(shown), std::string::npos) << vigprof.out << " / shown " << shown;
}

// No password set up: "A new password has to be specified", the new password dialog, and
// then the challenge with the new password.
TEST_F(AdminTest, DetermineWithoutAPasswordSetsOneUpFirst) {
  SetPassword(kInstallation);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_D, kControl);
    ASSERT_TRUE(driver.WaitForModal(kDetermineCaption).IsDialog());
    driver.SetText(9007, "anything");
    driver.PressButton(kOk);
    EXPECT_EQ(NextBox(driver), (Box{"A new password has to be specified", kErrorCaption, gui::BoxIcon::Information}));
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    ChangePassword(driver, kMasterOld, kSecret, kSecret);
    NextBox(driver);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Text(9005).size() == 8; }));
    ModalState dialog = driver.Modal();
    std::string input = dialog.Text(9003), challenge;
    MakePasswordCode(input, challenge);
    EXPECT_EQ(dialog.Text(9005), challenge);
    EXPECT_EQ(dialog.Text(9007), kSecret);
    driver.PressButton(kCancel);
  });
}

// Every message of the password steps is the string table's: with the table's texts
// changed, the dialogs show the changed texts.
TEST_F(AdminTest, PasswordMessagesComeFromTheStringTable) {
  pm::Resources resources = AdminResources();
  const std::vector<pm::USHORT> messages = {2043, 2050, 2051, 2053, 2056, 2057, 2058,
                                            2059, 2066, 2077, 2078, 2082, 2084};
  for (pm::StringResource& string : resources.strings) {
    if (std::find(messages.begin(), messages.end(), string.id) != messages.end())
      string.text = "table " + std::to_string(string.id);
  }
  auto textOf = [](gui::Driver& driver) { return NextBox(driver).text; };
  SetPassword(kSecret);
  Run(
      [&](Driver& driver) {
        ASSERT_TRUE(WaitForMainWindow(driver));
        driver.PressKey(Qt::Key_N, kControl);
        ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
        struct Case {
          const char *old, *fresh, *again, *shown;
        };
        for (const Case& c : std::vector<Case>{{"", "", "", "table 2059"},
                                               {"x", "", "", "table 2053"},
                                               {"x", "y", "", "table 2057"},
                                               {"x", kInstallation, kInstallation, "table 2082"},
                                               {"x", "a", "b", "table 2058"},
                                               {"wrong", "a", "a", "table 2056"},
                                               {kSecret, kSecret, kSecret, "table 2050"}}) {
          SCOPED_TRACE(c.shown);
          ChangePassword(driver, c.old, c.fresh, c.again);
          EXPECT_EQ(textOf(driver), c.shown);
        }
        driver.PressKey(Qt::Key_D, kControl);
        ASSERT_TRUE(driver.WaitForModal(kDetermineCaption).IsDialog());
        for (const Case& c : std::vector<Case>{{" ", kSecret, "", "table 2066"},
                                               {"abc", "", "", "table 2077"},
                                               {"abc", "wrong", "", "table 2078"}}) {
          SCOPED_TRACE(c.shown);
          driver.SetText(9003, c.old);
          driver.SetText(9007, c.fresh);
          driver.PressButton(kOk);
          EXPECT_EQ(textOf(driver), c.shown);
        }
        driver.PressButton(kCancel);
        std::string name = temp_.Path("table.prf");
        ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
        EXPECT_EQ(SaveWithPassword(driver, "wrong").text, "table 2043");
        driver.PressButton(kCancel);
        ASSERT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog());
        for (const auto& [passwordDat, shown] : std::vector<std::pair<std::string, std::string>>{
                 {"", "table 2051"}, {CodeOf(kSecret) + "\r\n", "table 2084"}}) {
          SCOPED_TRACE(shown);
          RemoveProgramFile("password.dat");
          if (!passwordDat.empty()) WriteProgramFile("password.dat", passwordDat);
          driver.PressButton(kOk);
          EXPECT_EQ(textOf(driver), shown);
        }
        driver.PressButton(kCancel);
      },
      resources);
}

// Started from another directory, the program finds password.dat beside its executable.
TEST_F(AdminTest, PasswordDatIsFoundBesideTheProgramFromAnotherDirectory) {
  std::filesystem::create_directory(temp_.Path("elsewhere"));
  std::filesystem::current_path(temp_.Path("elsewhere"));
  temp_.Write("elsewhere/password.dat", CodeOf("decoy"));
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, kControl);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    ChangePassword(driver, kMasterOld, kSecret, kSecret);
    NextBox(driver);
    driver.OpenMenu(1010);
    driver.PressKey(Qt::Key_Return);
    ModalState product = driver.WaitForModal("Product information");
    EXPECT_EQ(product.Text(10010), "Vigilor/2 Administrator for OS/2 Presentation Manager");
    driver.PressButton(kOk);
    driver.OpenMenu(1007);
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(WaitForHelpTopic(driver, 1000));
    driver.CallVoid(gui::QuitHelp);
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf(kSecret));
  EXPECT_EQ(temp_.Read("elsewhere/password.dat"), CodeOf("decoy"));
}

// What another administrator shows of a profile: vigprof show --as it.
std::string ShownAs(const std::string& administrator, const std::string& file) {
  test::ProgramResult shown = test::RunProgram("vigprof", {"show", "--as", administrator, file});
  EXPECT_EQ(shown.status, 0) << shown.err;
  return shown.out;
}

std::string LinesAfterSeal(const std::string& text) {
  std::size_t seal = text.find("ZZ_CRC.");
  return seal == std::string::npos ? "(no seal)" : text.substr(text.find("\r\n", seal) + 2);
}

TEST_F(AdminTest, AProfileSavedByAdminReadsInTheOtherAdministrators) {
  SetPassword(kSecret);
  std::string name = temp_.Path("site.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
    driver.Call<bool>([] { return gui::automation::ClickCheck(4005); });
    driver.Call<bool>([] { return gui::automation::ClickCheck(4012); });
    driver.SetText(4021, "net send admin");
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  const std::string expected =
      "kind=master\nAD_ALLOW_DISINFECTION=1\nAD_ALLOW_ERASING=1\nAD_ALLOW_IGNORE=0\nAD_ALLOW_STOP=1\n"
      "AD_ALLOW_CHECK_NETWORK=1\nAD_FORCE_THOROUGH_CHECK=0\nAD_FORCE_AUTOMATIC_DISINFECTION=0\n"
      "AD_ALLOW_PROFILE=1\nAD_ALLOW_AUTORUN_PROFILE=1\nAD_LIST_ALL_CHECKED_FILES=1\n"
      "AD_LIST_ALL_CHANGED_SINCE_LAST=0\nAD_SHOW_SEVEN_MONTHS=1\nLAN_MSG_CMD=net send admin\nstamp=valid\n";
  for (const char* administrator : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(administrator);
    EXPECT_EQ(ShownAs(administrator, name), expected);
  }
}

// Profiles written by the Windows and the DOS administrator open with ADMIN's rules; their
// header lines beyond ADMIN's two are kept and written back after the seal record.
TEST_F(AdminTest, ProfilesOfTheOtherAdministratorsOpenWithAdminsRules) {
  SetPassword(kSecret);
  std::string windows = temp_.Path("windows.prf"), dos = temp_.Path("dos.prf");
  for (const auto& [administrator, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"guardw", {"--user", "--set", "AD_ALLOW_STOP=0", "--set", "AD_ALLOW_IGNORE=1", "--command", "net send x", windows}},
           {"guardd", {"--master", "--set", "AD_FORCE_THOROUGH_CHECK=1", dos}}}) {
    std::vector<std::string> command = {"write", "--as", administrator, "--dir", programDir_};
    command.insert(command.end(), args.begin(), args.end());
    test::ProgramResult written = test::RunProgram("vigprof", command, std::string(kSecret) + "\n");
    ASSERT_EQ(written.status, 0) << administrator << ": " << written.err;
  }
  std::string headers = "AA_02.* If you change it, Vigilor will not be able to run. *\r\n"
                        "AA_03.*----------------------------------------------------------*\r\n";
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, windows);
    ModalState user = driver.WaitForModal(windows + " - User profile");
    ASSERT_TRUE(user.IsDialog());
    for (int box : kMasterBoxes) {
      int expected = box == 4006 ? 0 : box == 4005 ? 1 : 2;
      EXPECT_EQ(user.Control(box + 1000)->check, expected) << box + 1000;
    }
    EXPECT_EQ(user.Text(5021), "net send x");
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
    driver.PressButton(kCancel);

    TypeNameAndOk(driver, dos);
    ModalState master = driver.WaitForModal(dos + " - Master profile");
    ASSERT_TRUE(master.IsDialog());
    const int expected[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(master.Control(kMasterBoxes[i])->check, expected[i]) << kMasterBoxes[i];
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  for (const std::string& file : {windows, dos}) {
    SCOPED_TRACE(file);
    std::string text = temp_.Read(std::filesystem::path(file).filename());
    EXPECT_EQ(LinesAfterSeal(text), headers);
    EXPECT_EQ(CheckStamp(file), kStampDone);
    EXPECT_NE(ShownAs("guardw", file).find("stamp=valid"), std::string::npos);
  }
  EXPECT_NE(ShownAs("guardd", windows).find("AD_ALLOW_STOP=0\nAD_ALLOW_CHECK_NETWORK=unset"), std::string::npos);
}

// A profile changed by hand opens after the warning; its unknown lines are kept.
TEST_F(AdminTest, AModifiedProfileWarnsAndOpens) {
  SetPassword(kSecret);
  std::string name = temp_.Path("changed.prf");
  temp_.Write("changed.prf", "AD_MASTER.0\r\nad_master.1\r\nAD_ALLOW_STOP. 1\r\nZZ_CRC.CRCVMARK0000000000000000\r\n");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, name);
    EXPECT_EQ(NextBox(driver), (Box{"The profile has been modified with and can no longer be used by Vigilor. Save the "
                                   "profile again to make it valid.",
                                   kMessageCaption, gui::BoxIcon::Exclamation}));
    ModalState user = driver.WaitForModal(name + " - User profile");
    ASSERT_TRUE(user.IsDialog());
    EXPECT_EQ(user.Control(5006)->check, 2) << "a value with a blank leaves the flag unset";
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_EQ(LinesAfterSeal(temp_.Read("changed.prf")), "ad_master.1\r\n");
  EXPECT_EQ(CheckStamp(name), kStampDone);
}

// Typed control characters do not get into a field; a command that holds one anyway (set
// by the program) is refused before the password step and nothing is written.
TEST_F(AdminTest, ACommandWithALineEndIsRefused) {
  SetPassword(kSecret);
  std::string name = temp_.Path("cmd.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
    driver.TypeText(4021, "net\tsend\x1b");
    EXPECT_EQ(driver.Modal().Text(4021), "netsend");
    driver.SetText(4021, "net send\nZZ_CRC.x");
    driver.PressButton(kOk);
    Box box = NextBox(driver);
    EXPECT_EQ(box.caption, kErrorCaption);
    EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
    EXPECT_EQ(box.text.rfind("Settings cannot be saved - the value of LAN_MSG_CMD contains", 0), 0u) << box.text;
    EXPECT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog());
  });
  EXPECT_FALSE(std::filesystem::exists(name));
}

// A field takes only what code page 437 holds, with a beep for the rest, so that nothing is
// saved as "?"; stored bytes come back as they were, box drawings included.
TEST_F(AdminTest, FieldsTakeOnlyWhatTheCodePageHoldsAndStoredBytesStay) {
  SetPassword(kSecret);
  std::string typed = temp_.Path("typed.prf");
  const std::string stored = "A\xCD\xB0\xE1\x82\x9B\xF6" "B";
  temp_.Write("kept.prf", "AD_MASTER.1\r\nLAN_MSG_CMD." + stored + "\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  ASSERT_EQ(SetStamp(temp_.Path("kept.prf")), kStampDone);
  int beeps = 0;
  std::string reopened;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, typed, 6002).IsDialog());
    beeps = driver.Beeps();
    driver.TypeText(4021, "café ñ € Ω ß");
    beeps = driver.Beeps() - beeps;
    EXPECT_EQ(driver.Modal().Text(4021), "café ñ  Ω ß");
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
    driver.PressButton(kCancel);
    TypeNameAndOk(driver, typed);
    reopened = driver.WaitForModal(typed + " - Master profile").Text(4021);
    driver.PressButton(kCancel);
    TypeNameAndOk(driver, temp_.Path("kept.prf"));
    EXPECT_EQ(driver.WaitForModal(temp_.Path("kept.prf") + " - Master profile").Text(4021), "A═░ßé¢÷B");
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(reopened, "café ñ  Ω ß");
  EXPECT_NE(temp_.Read("typed.prf").find("LAN_MSG_CMD.caf\x82 \xA4  \xEA \xE1\r\n"), std::string::npos);
  EXPECT_NE(temp_.Read("kept.prf").find("LAN_MSG_CMD." + stored + "\r\n"), std::string::npos);
}

// A command of all 128 upper bytes and 0x7F written by each administrator's rules (vigprof
// write, which writes as that administrator's dialog does) is read here, edited and saved
// with every byte that was not typed over.
TEST_F(AdminTest, EveryAdministratorsCommandKeepsEveryByteThroughAnEditHere) {
  SetPassword(kSecret);
  std::string bytes, characters;
  for (int byte = 0x7F; byte <= 0xFF; ++byte) {
    bytes.push_back(static_cast<char>(byte));
    dos::AppendUtf8(characters, dos::OemToUnicode(static_cast<unsigned char>(byte)));
  }
  for (const char* writer : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(writer);
    const std::string name = std::string(writer) + ".prf";
    test::ProgramResult written = test::RunProgram(
        "vigprof", {"write", "--as", writer, "--master", "--dir", programDir_, "--command", characters, temp_.Path(name)},
        std::string(kSecret) + "\n");
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    ASSERT_NE(temp_.Read(name).find("LAN_MSG_CMD." + bytes + "\r\n"), std::string::npos);
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      TypeNameAndOk(driver, temp_.Path(name));
      driver.WaitForModal(temp_.Path(name) + " - Master profile");
      driver.TypeText(4021, "X");
      EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
    });
    EXPECT_NE(temp_.Read(name).find("LAN_MSG_CMD." + bytes + "X\r\n"), std::string::npos);
  }
  // Typed here, every one of them is taken and saved as its byte.
  const std::string typed = temp_.Path("typed.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, typed, 6002).IsDialog());
    driver.TypeText(4021, characters);
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_NE(temp_.Read("typed.prf").find("LAN_MSG_CMD." + bytes + "\r\n"), std::string::npos);
}

// A control character that the command holds (a hand edit, vigprof) is kept and never
// lets a typed character through that the code page lacks.
TEST_F(AdminTest, AStoredControlCharacterLeavesTheRefusalOn) {
  SetPassword(kSecret);
  const std::string stored = "A\x01" "B\tC\x1B" "D\x7F" "E";
  temp_.Write("ctl.prf", "AD_MASTER.1\r\nLAN_MSG_CMD." + stored + "\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  ASSERT_EQ(SetStamp(temp_.Path("ctl.prf")), kStampDone);
  int beeps = 0;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, temp_.Path("ctl.prf"));
    driver.WaitForModal(temp_.Path("ctl.prf") + " - Master profile");
    beeps = driver.Beeps();
    driver.TypeText(4021, "日€Z");
    beeps = driver.Beeps() - beeps;
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_EQ(beeps, 2);
  EXPECT_NE(temp_.Read("ctl.prf").find("LAN_MSG_CMD." + stored + "Z\r\n"), std::string::npos) << temp_.Read("ctl.prf");
}

// A name with accents is the UTF-8 name on disk, for an existing profile and a new one.
TEST_F(AdminTest, NamesWithAccentsAreTheSystemsNamesOnDisk) {
  SetPassword(kSecret);
  temp_.Write("naïve.prf", "AD_MASTER.1\r\nAD_ALLOW_STOP.0\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  ASSERT_EQ(SetStamp(temp_.Path("na\x8Bve.prf")), kStampDone);
  const std::string existing = temp_.Path("naïve.prf"), created = temp_.Path("café.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, existing);
    ModalState master = driver.WaitForModal(existing + " - Master profile");
    ASSERT_TRUE(master.IsDialog());
    EXPECT_EQ(master.Control(4006)->check, 0);  // Stop checking, as stored
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
    driver.PressButton(kCancel);
    ASSERT_TRUE(NewProfile(driver, created, 6002).IsDialog());
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_NE(temp_.Read("naïve.prf").find("AD_ALLOW_STOP.0\r\n"), std::string::npos);
  EXPECT_EQ(CheckStamp(temp_.Path("caf\x82.prf")), kStampDone);
  EXPECT_FALSE(temp_.Has("caf\x82.prf"));
}

// A file of the profile's name that another program made meanwhile (read-only): first the
// question whether to overwrite it, whose No keeps the dialog and the file; after Yes the
// box says the file cannot be opened, the dialog stays, and the file is as it was.
TEST_F(AdminTest, AProfileThatCannotBeCreatedIsReported) {
  SetPassword(kSecret);
  std::string name = temp_.Path("taken.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(NewProfile(driver, name, 6002).IsDialog());
    driver.CallVoid([&] {
      temp_.Write("taken.prf", "someone else's\r\n");
      std::filesystem::permissions(name, std::filesystem::perms::owner_read);
    });
    driver.PressButton(kOk);
    ModalState question = driver.WaitForMessageBox(15000);
    EXPECT_EQ(question.text,
              "The profile has been changed and saved by another program since it was opened. Overwrite those "
              "changes?");
    EXPECT_EQ(question.caption, kMessageCaption);
    EXPECT_EQ(question.icon, gui::BoxIcon::Question);
    driver.AnswerMessageBoxWith(gui::BoxButton::No);
    EXPECT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog());
    driver.PressButton(kOk);
    EXPECT_EQ(NextBox(driver).text, question.text);  // answered Yes, the default
    ASSERT_TRUE(driver.WaitForModal(kPasswordCaption).IsDialog());
    driver.SetText(7003, kSecret);
    driver.PressButton(kOk);
    EXPECT_EQ(NextBox(driver), Error("Current settings file could not be opened"));
    EXPECT_TRUE(driver.WaitForModal(name + " - Master profile").IsDialog());
  });
  EXPECT_EQ(temp_.Read("taken.prf"), "someone else's\r\n");
}

// Help and F1 in every dialog show its panel of the main library.
TEST_F(AdminTest, EveryDialogHasItsHelpPanel) {
  SetPassword(kSecret);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    auto expectPanel = [&](int button, int panel) {
      SCOPED_TRACE(panel);
      driver.PressButton(button);
      EXPECT_TRUE(WaitForHelpTopic(driver, panel));
      driver.CallVoid(gui::QuitHelp);
      driver.PressKey(Qt::Key_F1);
      EXPECT_TRUE(WaitForHelpTopic(driver, panel));
      EXPECT_EQ(driver.Help().file, ProgramFile("adminhlp.hlp"));
      driver.CallVoid(gui::QuitHelp);
    };
    driver.PressKey(Qt::Key_N, kControl);
    ASSERT_TRUE(driver.WaitForModal(kNewPasswordCaption).IsDialog());
    expectPanel(8001, 8001);
    driver.PressButton(kCancel);
    driver.PressKey(Qt::Key_D, kControl);
    ASSERT_TRUE(driver.WaitForModal(kDetermineCaption).IsDialog());
    expectPanel(9001, 9001);
    driver.PressButton(kCancel);
    TypeNameAndOk(driver, temp_.Path("h.prf"));
    ASSERT_TRUE(driver.WaitForModal(kTypeCaption).IsDialog());
    expectPanel(6001, 6001);
    driver.PressButton(6003);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(temp_.Path("h.prf") + " - User profile").IsDialog());
    expectPanel(5001, 5001);
    driver.PressButton(kOk);
    ASSERT_TRUE(driver.WaitForModal(kPasswordCaption).IsDialog());
    expectPanel(7001, 7001);
    driver.PressButton(kCancel);
  });
}

}  // namespace
// A kept line whose value holds a lone carriage return goes back as it was read: the
// profile opens and saves.
TEST_F(AdminTest, AKeptLineWithALoneCarriageReturnIsSavedAsItWasRead) {
  SetPassword(kSecret);
  temp_.Write("cr.prf", "AD_MASTER.1\r\nZZ_CRC.CRCVMARK1111111111111111\r\nXX_NOTE.a\rb\r\n");
  ASSERT_EQ(SetStamp(temp_.Path("cr.prf")), kStampDone);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    TypeNameAndOk(driver, temp_.Path("cr.prf"));
    ASSERT_TRUE(driver.WaitForModal(temp_.Path("cr.prf") + " - Master profile").IsDialog());
    EXPECT_EQ(SaveWithPassword(driver, kSecret), Information("Current settings saved"));
  });
  EXPECT_NE(temp_.Read("cr.prf").find("\r\nXX_NOTE.a\rb\r\n"), std::string::npos);
  EXPECT_EQ(CheckStamp(temp_.Path("cr.prf")), kStampDone);
}

}  // namespace admin_test
