// The DOS administrator's profile and password dialogs on the headless screen: File, Open...
// for new and existing profiles, the check boxes and the store, Save settings with the
// password, Password, New... and Password, Determine....
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "build_settings.h"
#include "core/challenge.h"
#include "core/crc_stamp.h"
#include "core/password.h"
#include "core/profile_settings.h"
#include "guardd/commands.h"
#include "guardd/password_dialogs.h"
#include "guardd/profile_dialogs.h"
#include "guardd/program_state.h"
#include "platform/dos/code_page.h"
#include "platform/tv/program.h"
#include "tests/guardd/guardd_harness.h"
#include "tests/support/build_passwords.h"
#include "tests/support/io_failure.h"
#include "tests/support/made_locale.h"
#include "tests/support/run_program.h"

namespace guardd_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kInstallation = test::kInstallationPassword;
const std::string kMasterOld = test::kMasterOldPassword;

std::string CodeOf(std::string text) {
  std::string code;
  MakePasswordCode(text, code);
  return code;
}

tv::TView* Front() { return tv::TProgram::deskTop ? tv::TProgram::deskTop->current : nullptr; }
template <typename Dialog>
Dialog* FrontDialog() {
  return dynamic_cast<Dialog*>(Front());
}
TProfileStore& Store() { return *guardd::State().profileStore; }
std::string StoreValue(const char* key) {
  const char* value = Store().FindValue(key);
  return value ? value : "<absent>";
}

// The states of every item of a profile dialog, group by group.
std::vector<int> ItemStates(guardd::TProfileDialog* dialog) {
  std::vector<int> states;
  for (auto* group : dialog->groups)
    for (int i = 0; i < group->itemCount(); ++i) states.push_back(group->ItemState(i));
  return states;
}

class Dialogs : public GuardHarness {
 protected:
  // File, Open..., the name into the file-name line (three Tabs from OK), then Enter.
  void OpenFile(const std::string& name) {
    screen.keys({tv::altCode('F'), tv::kbEnter, tv::kbTab, tv::kbTab, tv::kbTab});
    screen.text(name);
    screen.key(tv::kbEnter);
  }
  void SetPassword(const std::string& password) { programDir.Write("password.dat", CodeOf(password)); }
  // A sealed profile in the current directory with these records besides the fixed ones.
  std::string WriteProfile(const std::string& name, std::vector<std::pair<const char*, const char*>> records,
                           bool seal = true) {
    TProfileStore store(nullptr, nullptr, kGuardDStoreMessages);
    for (const auto& [key, value] : records) store.SetValue(key, value);
    WriteHeaderRecords(store);
    store.SetValue(record::kSeal, record::kSealPlaceholder);
    std::string path = work.Path(name);
    store.Save(path.c_str());
    if (seal) SetStamp(path);
    return path;
  }
  void Expect(const std::function<void()> check) { screen.then(check); }
  // Password, New... with the old password and the new one typed twice, before its OK.
  void TypeNewPassword(const std::string& old, const std::string& fresh, const std::string& again) {
    screen.keys({tv::altCode('P'), tv::kbEnter});
    screen.text(old);
    screen.key(tv::kbTab);
    screen.text(fresh);
    screen.key(tv::kbTab);
    screen.text(again);
  }
  std::string Message() {
    return MessageBoxText(screen.screen().text());
  }
};

// ---- Opening

TEST_F(Dialogs, NewNameAsksTheKindThenOpensTheMasterDialogWithTheDefaults) {
  std::string kind, title;
  OpenFile("New.Prf");
  Capture(kind);
  screen.key(tv::kbEsc);  // Cancel: back in the open-file dialog
  Expect([] { EXPECT_NE(FrontDialog<guardd::TOpenFileDialog>(), nullptr); });
  screen.key(tv::kbEnter);  // OK again, with the name still there
  screen.key(tv::kbEnter);  // Master profile
  Capture(title);
  Expect([this] {
    auto* dialog = FrontDialog<guardd::TMasterDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(ItemStates(dialog), ElementsAre(1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(dialog->getBounds(), tv::TRect(0, 1, 80, 20));  // full width, centred
    EXPECT_EQ(StoreValue("AD_MASTER"), "1");
    EXPECT_FALSE(work.Has("New.Prf"));  // nothing on disk before the first save
    EXPECT_EQ(dialog->current, dialog->groups[0]);
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(kind, HasSubstr("(•) Master profile"));
  EXPECT_THAT(kind, HasSubstr("( ) User profile"));
  EXPECT_THAT(title, HasSubstr(" New.Prf - Master profile "));
  EXPECT_THAT(title, HasSubstr("│ [ ] Force thorough check"));
  EXPECT_THAT(title, HasSubstr("│ [X] Check network drives"));
}

// Names are typed in code page 437 and lie on disk in the system's encoding (UTF-8): an
// existing name with an accent opens its file with its settings and is saved under the same
// name, and a new one is created under the UTF-8 name of what was typed.
TEST_F(Dialogs, NamesWithAccentsAreTheSystemsNamesOnDisk) {
  SetPassword("right");
  WriteProfile("na\x8Bve.prf", {{"AD_MASTER", "1"}, {"AD_ALLOW_STOP", "0"}, {"LAN_MSG_CMD", "NET SEND"}});
  ASSERT_TRUE(work.Has("naïve.prf"));
  std::string existing, saved;
  OpenFile("na\x8Bve.prf");
  Capture(existing);
  screen.key(tv::kbEnter);  // Save settings
  screen.text("right");
  screen.key(tv::kbEnter);
  Expect([&] { saved = Message(); });
  screen.keys({tv::kbEnter, tv::kbEsc});
  OpenFile("caf\x82.prf");
  screen.keys({tv::kbEnter, tv::kbEnter});  // a new master profile, saved
  screen.text("right");
  screen.keys({tv::kbEnter, tv::kbEnter, tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(existing, HasSubstr(" naïve.prf - Master profile "));
  EXPECT_THAT(existing, HasSubstr("[ ] Stop checking"));
  EXPECT_EQ(saved, "Current settings saved.");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work.path())) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("naïve.prf", "café.prf"));
  EXPECT_THAT(work.Read("naïve.prf"), HasSubstr("AD_ALLOW_STOP.0\r\n"));
  EXPECT_THAT(work.Read("café.prf"), HasSubstr("AD_MASTER.1\r\n"));
}

TEST_F(Dialogs, UserProfileShowsMissingKeysInTheThirdStateAndAThirdPressRemovesTheKeyAgain) {
  WriteProfile("user.prf", {{"AD_MASTER", "0"}, {"AD_ALLOW_IGNORE", "1"}, {"AD_ALLOW_STOP", "0"}});
  std::string shown;
  std::vector<std::string> afterPresses;
  OpenFile("user.prf");
  Capture(shown);
  Expect([] {
    auto* dialog = FrontDialog<guardd::TUserDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(ItemStates(dialog), ElementsAre(2, 2, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2));
  });
  for (int press = 0; press < 3; ++press) {
    screen.key(tv::kbSpace);  // Disinfect, the focused item
    Expect([&] { afterPresses.push_back(StoreValue("AD_ALLOW_DISINFECTION")); });
  }
  std::string ignoreAfterClick;
  screen.click({9, 8});  // the item "Ignore" (marked): a click is a press too
  Expect([&] { ignoreAfterClick = StoreValue("AD_ALLOW_IGNORE"); });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ignoreAfterClick, "<absent>");
  EXPECT_THAT(shown, HasSubstr(" user.prf - User profile "));
  EXPECT_THAT(shown, HasSubstr("│ [■] Disinfect"));
  EXPECT_THAT(shown, HasSubstr("│ [X] Ignore"));
  EXPECT_THAT(shown, HasSubstr("│ [ ] Stop checking"));
  EXPECT_THAT(afterPresses, ElementsAre("0", "1", "<absent>"));
}

TEST_F(Dialogs, MasterProfileShowsMissingFlagsAtTheirDefaultsAndDefaultSettingsBlanksTheCommand) {
  WriteProfile("master.prf", {{"AD_MASTER", "1"}, {"AD_ALLOW_ERASING", "0"}, {"LAN_MSG_CMD", "abc"}});
  OpenFile("master.prf");
  Expect([] {
    auto* dialog = FrontDialog<guardd::TMasterDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(ItemStates(dialog), ElementsAre(1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(dialog->command->data, "abc");
  });
  screen.key('d');  // Default settings: a plain letter, as the focus takes no text
  Expect([] {
    auto* dialog = FrontDialog<guardd::TMasterDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_THAT(ItemStates(dialog), ElementsAre(1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(dialog->command->data, "   ");
    EXPECT_EQ(StoreValue("AD_ALLOW_ERASING"), "1");
    EXPECT_EQ(StoreValue("LAN_MSG_CMD"), "");
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
}

TEST_F(Dialogs, ProfileDialogSpansTheDesktopAgainAfterAResize) {
  tv::TRect wide, wideGroup, back, backGroup;
  std::string shownWide;
  OpenFile("w.prf");
  screen.key(tv::kbEnter);
  screen.then([&] { screen.setSize(100, 30); });
  Expect([&] {
    auto* dialog = FrontDialog<guardd::TMasterDialog>();
    ASSERT_NE(dialog, nullptr);
    wide = dialog->getBounds();
    wideGroup = dialog->groups[2]->getBounds();
    shownWide = screen.screen().text();
  });
  screen.then([&] { screen.setSize(80, 25); });
  Expect([&] {
    auto* dialog = FrontDialog<guardd::TMasterDialog>();
    ASSERT_NE(dialog, nullptr);
    back = dialog->getBounds();
    backGroup = dialog->groups[2]->getBounds();
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(wide, tv::TRect(0, 4, 100, 23));
  EXPECT_EQ(wideGroup, tv::TRect(51, 3, 97, 5));  // W/2+1, 3, W-3, 5
  EXPECT_NE(shownWide.find("    Default settings    ▄"), std::string::npos);  // the buttons follow the width
  EXPECT_EQ(back, tv::TRect(0, 1, 80, 20));
  EXPECT_EQ(backGroup, tv::TRect(41, 3, 77, 5));
}

struct BadName {
  std::string typed;
  std::vector<std::string> messages;  // the boxes one after the other
  bool emptied;
};

// A name that code page 437 holds but the locale's encoding lacks names no file there: it
// is an invalid path, named as typed, and the dialog stays, as for any other such name.
TEST_F(Dialogs, ANameTheLocaleCannotWriteIsAnInvalidPath) {
  test::MadeLocale latin1("de_DE", "ISO-8859-1");
  if (!latin1.Made()) GTEST_SKIP() << "localedef cannot make " << latin1.Name();
  test::InMadeLocale in(latin1);
  std::vector<std::string> shown;
  bool stillOpen = false;
  OpenFile("\xE0.prf");  // α
  Expect([&] { shown.push_back(Message()); });
  screen.key(tv::kbEnter);
  Expect([&] { stillOpen = FrontDialog<guardd::TOpenFileDialog>() != nullptr; });
  screen.key(tv::kbEsc);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(shown, ElementsAre("α.prf is an invalid path."));
  EXPECT_TRUE(stillOpen);
}

TEST_F(Dialogs, BadNamesKeepTheOpenFileDialogWithTheirMessage) {
  std::filesystem::create_directory(work.Path("folder"));
  work.Write("plain.txt", "just a line\r\n");
  ASSERT_EQ(::mkfifo(work.Path("pipe").c_str(), 0600), 0);  // opening it to read would wait for a writer
  const std::string longName(300, 'n');
  const std::vector<BadName> cases = {
      {"", {"Please enter a file name."}, false},
      {"a b.prf", {"Blanks are illegal in file names."}, false},
      {"missing/x.prf", {"missing/x.prf is an invalid path."}, false},
      {"folder", {"folder is an invalid path."}, false},
      {"pipe", {"Cannot open file pipe for input: Invalid data", "File format is invalid."}, true},
      {"plain.txt", {"File format is invalid."}, true},
      // the line holds 256 characters; a name that long is no file name here
      {longName, {longName.substr(0, 256) + " is an invalid path."}, false},
  };
  for (const BadName& bad : cases) {
    std::vector<std::string> shown;
    OpenFile(bad.typed);
    for (std::size_t i = 0; i < bad.messages.size(); ++i) {
      Expect([&] { shown.push_back(Message()); });
      screen.key(tv::kbEnter);
    }
    std::string left;
    bool stillOpen = false;
    Expect([&] {
      auto* dialog = FrontDialog<guardd::TOpenFileDialog>();
      stillOpen = dialog != nullptr;
      if (dialog) left = dialog->fileName->data;
    });
    screen.key(tv::kbEsc);
    screen.key(tv::kbF3);
    EXPECT_EQ(Run(), 0) << bad.typed;
    ASSERT_EQ(shown.size(), bad.messages.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // the box breaks long texts; compare without the breaks
      std::string expected = bad.messages[i], got = shown[i];
      std::erase(expected, ' ');
      std::erase(got, ' ');
      EXPECT_EQ(got, expected) << bad.typed.substr(0, 20);
    }
    EXPECT_TRUE(stillOpen) << bad.typed.substr(0, 20);
    EXPECT_EQ(left.empty(), bad.emptied || bad.typed.empty()) << bad.typed.substr(0, 20);
  }
}

// ---- Saving

TEST_F(Dialogs, ModifiedProfileOpensAfterTheWarningAndSavingSealsItAgain) {
  SetPassword("secret");
  std::string path = WriteProfile("site.prf", {{"AD_MASTER", "1"}, {"AD_ALLOW_STOP", "1"}});
  std::string text = work.Read("site.prf");
  text.replace(text.find("AD_ALLOW_STOP.1"), 15, "AD_ALLOW_STOP.0");
  work.Write("site.prf", text);
  ASSERT_NE(CheckStamp(path), 0);
  std::string warning, saved;
  OpenFile("site.prf");
  Capture(warning);
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);  // Save settings, the default button
  screen.text("Secret");
  screen.key(tv::kbEnter);
  Expect([&] { saved = Message(); });
  screen.key(tv::kbEnter);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run({"debug"}), 0);
  EXPECT_THAT(MessageBoxText(warning), HasSubstr("The profile has been modified and can no longer be used by"));
  EXPECT_THAT(warning, HasSubstr(" Warning "));
  EXPECT_EQ(saved, "Current settings saved.");
  EXPECT_EQ(CheckStamp(path), 0);
  TProfileStore reread(nullptr, nullptr, kGuardDStoreMessages);
  reread.Load(path.c_str());
  EXPECT_STREQ(reread.FindValue("AD_ALLOW_STOP"), "0");
  EXPECT_STREQ(reread.FindValue("AD_PASSWORD_STRING"), CodeOf("secret").c_str());
  EXPECT_STREQ(reread.FindValue("AD_PASSWORD"), "1");
  EXPECT_THAT(work.Read("trace.dat"), HasSubstr("Desktop prepared\nVerify password request\nExecution complete"));
}

TEST_F(Dialogs, WithoutPasswordDatSaveShowsTheReaderErrorUntilTheMasterOldPasswordSetsOneUp) {
  std::vector<std::string> messages;
  auto note = [&] { Expect([&] { messages.push_back(Message()); }); screen.key(tv::kbEnter); };
  OpenFile("new.prf");
  screen.key(tv::kbEnter);  // Master profile
  screen.key(tv::kbEnter);  // Save settings
  note();                   // Cannot open: ...
  screen.key(tv::kbEsc);    // leave the profile dialog
  TypeNewPassword("wrong", "abc", "ABC");  // Password, New...
  screen.key(tv::kbEnter);
  note();  // Cannot find: ...
  screen.text(test::Lower(kMasterOld));  // the old line is empty and has the focus again
  screen.key(tv::kbEnter);
  note();  // saved
  TypeNewPassword("wrong", "def", "def");  // once more, now that the file exists
  screen.key(tv::kbEnter);
  note();  // Old password is invalid.
  screen.key(tv::kbEsc);
  OpenFile("new.prf");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);  // Save settings: now the password dialog
  screen.text("abc");
  screen.key(tv::kbEnter);
  note();
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  const std::string path = programDir.Path("password.dat");
  EXPECT_THAT(messages, ElementsAre("Cannot open: " + path + " No such file or directory",
                                    "Cannot find: " + path,
                                    "New password was saved and will be used in all administrative profiles "
                                    "created from now on.",
                                    "Old password is invalid.", "Current settings saved."));
  EXPECT_EQ(programDir.Read("password.dat"), CodeOf("abc"));
  EXPECT_EQ(CheckStamp(work.Path("new.prf")), 0);
}

TEST_F(Dialogs, WhileTheInstallationPasswordIsTheAdministratorsSaveAsksForANewOneThatCannotBeIt) {
  SetPassword(kInstallation);
  std::string dialog, refused;
  bool focusOnNew = false;
  std::vector<std::string> lines;
  OpenFile("p.prf");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);  // Save settings
  Capture(dialog);
  screen.text(test::Lower(kInstallation));
  screen.key(tv::kbTab);
  screen.text(test::MixedCase(kInstallation));
  screen.key(tv::kbTab);
  screen.text(test::Lower(kInstallation));
  screen.key(tv::kbEnter);
  Expect([&] { refused = Message(); });
  screen.key(tv::kbEnter);
  Expect([&] {
    auto* d = FrontDialog<guardd::TNewPasswordDialog>();
    ASSERT_NE(d, nullptr);
    focusOnNew = d->current == d->Line(PasswordField::NewPassword);
    for (auto field : {PasswordField::OldPassword, PasswordField::NewPassword, PasswordField::NewPasswordAgain})
      lines.push_back(d->Line(field)->data);
  });
  screen.text("mine");
  screen.key(tv::kbTab);
  screen.text("mine");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);  // the new password is saved
  screen.key(tv::kbEnter);  // and so is the profile
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(dialog, HasSubstr(" New password "));
  EXPECT_EQ(refused, "You cannot use the installation password as your new password.");
  EXPECT_THAT(lines, ElementsAre(test::Lower(kInstallation), "", ""));
  EXPECT_TRUE(focusOnNew);
  EXPECT_EQ(programDir.Read("password.dat"), CodeOf("mine"));
  TProfileStore saved(nullptr, nullptr, kGuardDStoreMessages);
  saved.Load(work.Path("p.prf").c_str());
  EXPECT_STREQ(saved.FindValue("AD_PASSWORD_STRING"), CodeOf("mine").c_str());
  EXPECT_EQ(CheckStamp(work.Path("p.prf")), 0);
}

TEST_F(Dialogs, PasswordLineShowsStarsAndAWrongPasswordEmptiesItAndSavesNothing) {
  SetPassword("right");
  std::string stars, typed, refused;
  bool focusOnLine = false;
  OpenFile("q.prf");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);
  screen.text(" ab c");
  Capture(stars);
  Expect([&] { typed = FrontDialog<guardd::TPasswordDialog>()->Line(PasswordField::Password)->data; });
  guardd::TPasswordDialog* dialog = nullptr;
  Expect([&] { dialog = FrontDialog<guardd::TPasswordDialog>(); });
  screen.key(tv::kbEnter);
  // The box comes first; the line is emptied once it is answered.
  std::string underTheBox = "?";
  Expect([&] {
    refused = Message();
    underTheBox = dialog->Line(PasswordField::Password)->data;
  });
  screen.key(tv::kbEnter);
  Expect([&] {
    auto* d = FrontDialog<guardd::TPasswordDialog>();
    ASSERT_NE(d, nullptr);
    focusOnLine = d->current == d->Line(PasswordField::Password) && d->Line(PasswordField::Password)->data.empty();
  });
  screen.key(tv::kbEsc);  // Cancel: nothing is written
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(stars, HasSubstr("Password:       *****  "));
  EXPECT_EQ(typed, " ab c");
  EXPECT_EQ(refused, "Invalid password.");
  EXPECT_EQ(underTheBox, " ab c");
  EXPECT_TRUE(focusOnLine);
  EXPECT_FALSE(work.Has("q.prf"));
}

// A command of all 128 upper bytes and 0x7F written by each administrator's rules (vigprof
// write, which writes as that administrator's dialog does) is read here, edited at its end
// and saved with every byte that was not typed over.
TEST_F(Dialogs, EveryAdministratorsCommandKeepsEveryByteThroughAnEditHere) {
  SetPassword("right");
  std::string bytes, characters;
  for (int byte = 0x7F; byte <= 0xFF; ++byte) {
    bytes.push_back(static_cast<char>(byte));
    dos::AppendUtf8(characters, dos::OemToUnicode(static_cast<unsigned char>(byte)));
  }
  const std::vector<std::string> writers = {"guardw", "guardd", "admin"};
  std::vector<std::string> saved(writers.size());
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const std::string name = writers[i] + ".prf";
    test::ProgramResult written = test::RunProgram(
        "vigprof",
        {"write", "--as", writers[i], "--master", "--dir", programDir.path(), "--command", characters, work.Path(name)},
        "right\n");
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    OpenFile(name);
    Expect([] { FrontDialog<guardd::TMasterDialog>()->command->select(); });
    screen.key(tv::kbEnd);
    screen.text("X");
    screen.key(tv::kbEnter);  // Save settings, the default button
    screen.text("right");
    screen.key(tv::kbEnter);
    Expect([&saved, i, this] { saved[i] = Message(); });
    screen.key(tv::kbEnter);
    screen.key(tv::kbEsc);
  }
  // Typed here, every one of them is taken and saved as its byte.
  std::string typedSaved;
  OpenFile("typed.prf");
  screen.key(tv::kbEnter);  // a master profile
  Expect([] { FrontDialog<guardd::TMasterDialog>()->command->select(); });
  screen.text(bytes);
  screen.key(tv::kbEnter);
  screen.text("right");
  screen.key(tv::kbEnter);
  Expect([&] { typedSaved = Message(); });
  screen.key(tv::kbEnter);
  screen.key(tv::kbEsc);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(typedSaved, "Current settings saved.");
  TProfileStore typed(nullptr, nullptr, kGuardDStoreMessages);
  typed.Load(work.Path("typed.prf").c_str());
  EXPECT_EQ(std::string(typed.FindValue("LAN_MSG_CMD") ? typed.FindValue("LAN_MSG_CMD") : ""), bytes);
  for (std::size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(writers[i]);
    EXPECT_EQ(saved[i], "Current settings saved.");
    TProfileStore reread(nullptr, nullptr, kGuardDStoreMessages);
    reread.Load(work.Path(writers[i] + ".prf").c_str());
    EXPECT_EQ(std::string(reread.FindValue("LAN_MSG_CMD") ? reread.FindValue("LAN_MSG_CMD") : ""), bytes + "X");
  }
}

TEST_F(Dialogs, ACommandThatWouldForgeRecordsIsRefusedBeforeThePasswordIsAsked) {
  SetPassword("right");
  std::string refused;
  bool passwordAsked = true;
  OpenFile("cmd.prf");
  screen.key(tv::kbEnter);
  // Typing takes no control characters; a text set otherwise still meets the core's refusal.
  screen.text("net\x1A");
  Expect([] { FrontDialog<guardd::TMasterDialog>()->command->setText("net\x1Asend"); });
  screen.key(tv::kbEnter);
  Expect([&] {
    refused = Message();
    passwordAsked = Front() && Front()->getHelpCtx() == guardd::hcPasswordDialog;
  });
  screen.key(tv::kbEnter);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(refused, HasSubstr("Settings cannot be saved - the value of LAN_MSG_CMD contains a line feed"));
  EXPECT_FALSE(passwordAsked);
  EXPECT_FALSE(work.Has("cmd.prf"));
}

// A profile whose directory went away after it was opened: the store's message, the
// dialog stays with its settings, nothing half-written anywhere. A password.dat that
// cannot be written: the writer's message, the dialog stays, the old code is kept.
TEST_F(Dialogs, WritesThatFailShowTheirMessageAndLoseNothing) {
  SetPassword("right");
  std::filesystem::create_directory(work.Path("gone"));
  std::vector<std::string> messages;
  bool profileDialogStays = false, passwordDialogStays = false;
  OpenFile("gone/p.prf");
  screen.key(tv::kbEnter);
  Expect([this] { std::filesystem::remove(work.Path("gone")); });
  screen.key(tv::kbEnter);  // Save settings: no directory, so no password is asked
  Expect([&] { messages.push_back(Message()); });
  screen.key(tv::kbEnter);
  Expect([&] { profileDialogStays = FrontDialog<guardd::TMasterDialog>() != nullptr; });
  screen.key(tv::kbEsc);
  TypeNewPassword("right", "other", "other");  // Password, New...
  // A directory in password.dat's place cannot be written (whoever runs the test).
  Expect([this] {
    std::filesystem::rename(programDir.Path("password.dat"), programDir.Path("kept"));
    std::filesystem::create_directory(programDir.Path("password.dat"));
  });
  screen.key(tv::kbEnter);
  Expect([&] { messages.push_back(Message()); });
  screen.key(tv::kbEnter);
  Expect([&] { passwordDialogStays = FrontDialog<guardd::TNewPasswordDialog>() != nullptr; });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Cannot open file gone/p.prf for output: No such file or directory");
  EXPECT_THAT(messages[1], HasSubstr(programDir.Path("password.dat")));
  EXPECT_TRUE(profileDialogStays);
  EXPECT_TRUE(passwordDialogStays);
  EXPECT_FALSE(work.Has("gone"));
  EXPECT_EQ(programDir.Read("kept"), CodeOf("right"));
}

// A stamp that cannot be set leaves the profile as it was: the error says so, and no
// "Current settings saved." follows it.
TEST_F(Dialogs, AFailedStampShowsItsErrorAloneAndKeepsTheOldProfile) {
  SetPassword("right");
  WriteProfile("kept.prf", {{"AD_MASTER", "1"}, {"AD_ALLOW_STOP", "1"}});
  const std::string before = work.Read("kept.prf");
  std::vector<std::string> messages;
  std::string afterBox;
  OpenFile("kept.prf");
  screen.key(tv::kbSpace);  // Disinfect cleared
  screen.key(tv::kbEnter);  // Save settings
  screen.text("right");
  screen.key(tv::kbEnter);
  Expect([&] { messages.push_back(Message()); });
  screen.key(tv::kbEnter);
  Expect([&] {
    messages.push_back(Message());
    afterBox = Front() ? std::to_string(Front()->getHelpCtx()) : "none";
  });
  screen.key(tv::kbF3);
  {
    test::OneRenameFails fail;  // the sealed new version cannot take the profile's place
    EXPECT_EQ(Run(), 0);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Cannot set the CRC check sum. Settings not saved; kept.prf is as it was.");
  EXPECT_EQ(messages[1], "");  // no second box
  EXPECT_EQ(afterBox, std::to_string(guardd::hcProfileDialog));
  EXPECT_EQ(work.Read("kept.prf"), before);
}

TEST_F(Dialogs, F3InAPasswordDialogOpenedFromAProfileDialogEndsTheProgram) {
  SetPassword("right");
  OpenFile("r.prf");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);
  screen.text("rig");
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());  // F3 ended it, not the end of the script
  EXPECT_FALSE(work.Has("r.prf"));
}

// ---- Determine

TEST_F(Dialogs, DetermineWithTheInstallationPasswordSetsANewOneFirstThenShowsTheChallengeWithCancelFocused) {
  SetPassword(kInstallation);
  std::string opened, notice, shown;
  bool cancelFocused = false;
  std::string passwordText;
  screen.keys({tv::altCode('P'), tv::kbDown, tv::kbEnter});  // Password, Determine...
  Capture(opened);
  screen.text(test::Capitalized(kInstallation));
  screen.key(tv::kbEnter);
  Expect([&] { notice = Message(); });
  screen.key(tv::kbEnter);
  screen.text(kMasterOld);
  screen.key(tv::kbTab);
  screen.text("fresh");
  screen.key(tv::kbTab);
  screen.text("FRESH");
  screen.key(tv::kbEnter);
  screen.key(tv::kbEnter);  // New password was saved ...
  Capture(shown);
  Expect([&] {
    auto* d = FrontDialog<guardd::TDeterminePasswordDialog>();
    ASSERT_NE(d, nullptr);
    auto* button = dynamic_cast<tv::TButton*>(d->current);
    cancelFocused = button && button->command == tv::cmCancel;
    passwordText = d->Line(PasswordField::Password)->data;
  });
  screen.key(tv::kbEnter);  // Cancel closes it
  Expect([] { EXPECT_EQ(FrontDialog<guardd::TDeterminePasswordDialog>(), nullptr); });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run({"debug"}), 0);
  std::string today = TodaysChallengeInput(), challenge;
  MakeChallenge(today, challenge);
  EXPECT_THAT(opened, HasSubstr("  Input:                    " + today + " "));
  EXPECT_EQ(notice, "A new password has to be specified.");
  EXPECT_THAT(shown, HasSubstr("  Challenge password:      " + challenge + " "));
  EXPECT_TRUE(cancelFocused);
  EXPECT_EQ(passwordText, "fresh");
  EXPECT_EQ(programDir.Read("password.dat"), CodeOf("fresh"));
  EXPECT_THAT(work.Read("trace.dat"),
              HasSubstr("Desktop prepared\nDetermine password request\nVerify password request\n"));
}

TEST_F(Dialogs, DetermineRefusesAWrongPasswordAndOpensNotWithoutPasswordDat) {
  std::string without;
  screen.keys({tv::altCode('P'), tv::kbDown, tv::kbEnter});
  Expect([&] { without = Message(); });
  screen.key(tv::kbEnter);
  Expect([this] {
    EXPECT_EQ(FrontDialog<guardd::TDeterminePasswordDialog>(), nullptr);
    SetPassword("admin");
  });
  screen.keys({tv::altCode('P'), tv::kbDown, tv::kbEnter});
  std::string wrong;
  std::string challengeAfterWrong = "?";
  screen.text("nimda");
  std::string underTheBox = "?";
  guardd::TDeterminePasswordDialog* dialog = nullptr;
  Expect([&] { dialog = FrontDialog<guardd::TDeterminePasswordDialog>(); });
  screen.key(tv::kbEnter);
  Expect([&] {
    wrong = Message();
    underTheBox = dialog->Line(PasswordField::Password)->data;
  });
  screen.key(tv::kbEnter);
  Expect([&] { challengeAfterWrong = FrontDialog<guardd::TDeterminePasswordDialog>()->challenge(); });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(without, "Cannot open: " + programDir.Path("password.dat") + " No such file or directory");
  EXPECT_EQ(wrong, "Password is invalid.");
  EXPECT_EQ(underTheBox, "nimda");  // emptied only after the box
  EXPECT_EQ(challengeAfterWrong, "");
}

// ---- A profile directory shared with other programs

// Another administrator sets a new password while GUARDD runs: GUARDD reads password.dat
// again at its next password step, so the revoked password no longer saves, the new one
// does and goes into the profile, and Password, New... takes it as the old one.
TEST_F(Dialogs, APasswordSetByAnotherProgramCountsAtTheNextStep) {
  SetPassword("right");
  WriteProfile("p.prf", {{"AD_MASTER", "1"}});
  std::vector<std::string> messages;
  auto note = [&] { Expect([&] { messages.push_back(Message()); }); screen.key(tv::kbEnter); };
  OpenFile("p.prf");
  screen.key(tv::kbEnter);  // Save settings
  screen.text("right");
  screen.key(tv::kbEnter);
  note();
  Expect([this] { SetPassword("renewed"); });  // another administrator's new password
  screen.key(tv::kbEnter);
  screen.text("right");
  screen.key(tv::kbEnter);
  note();  // refused; the password dialog stays with its line emptied
  screen.text("renewed");
  screen.key(tv::kbEnter);
  note();
  screen.key(tv::kbEsc);
  TypeNewPassword("renewed", "third", "third");  // Password, New...
  screen.key(tv::kbEnter);
  note();
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(messages, ElementsAre("Current settings saved.", "Invalid password.", "Current settings saved.",
                                    "New password was saved and will be used in all administrative profiles "
                                    "created from now on."));
  EXPECT_THAT(work.Read("p.prf"), HasSubstr("AD_PASSWORD_STRING." + CodeOf("renewed") + "\r\n"));
  EXPECT_EQ(programDir.Read("password.dat"), CodeOf("third"));
}

// A profile that another program saved since it was opened is overwritten only after the
// question's Yes; No keeps the dialog with its values and the other program's profile.
TEST_F(Dialogs, SavingOverAnotherProgramsSaveAsksFirst) {
  SetPassword("right");
  WriteProfile("c.prf", {{"AD_MASTER", "1"}});
  std::string question, dialogAfterNo, savedElsewhere, saved;
  OpenFile("c.prf");
  Expect([&] { savedElsewhere = WriteProfile("c.prf", {{"AD_MASTER", "1"}, {"LAN_MSG_CMD", "OTHER"}}); });
  screen.key(tv::kbEnter);  // Save settings
  Expect([&] { question = Message(); });
  screen.keys({tv::kbTab, tv::kbEnter});  // No
  Expect([&] {
    dialogAfterNo = FrontDialog<guardd::TMasterDialog>() ? "master" : "gone";
    savedElsewhere = work.Read("c.prf");
  });
  screen.key(tv::kbEnter);  // Save settings again
  screen.key(tv::kbEnter);  // Yes
  screen.text("right");
  screen.key(tv::kbEnter);
  Expect([&] { saved = Message(); });
  screen.keys({tv::kbEnter, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(question, HasSubstr("c.prf was saved by another program since you opened it. Overwrite those"));
  EXPECT_EQ(dialogAfterNo, "master");
  EXPECT_THAT(savedElsewhere, HasSubstr("LAN_MSG_CMD.OTHER\r\n"));
  EXPECT_EQ(saved, "Current settings saved.");
  EXPECT_THAT(work.Read("c.prf"), Not(HasSubstr("OTHER")));
  EXPECT_EQ(CheckStamp(work.Path("c.prf")), kStampDone);
}

// A record the dialogs do not show, whose value holds a lone carriage return, goes back as
// it was read: the profile saves.
TEST_F(Dialogs, ARecordWithALoneCarriageReturnIsSavedAsItWasRead) {
  SetPassword("right");
  WriteProfile("cr.prf", {{"AD_MASTER", "1"}, {"XX_NOTE", "a\rb"}});
  std::string saved;
  OpenFile("cr.prf");
  screen.key(tv::kbEnter);
  screen.text("right");
  screen.key(tv::kbEnter);
  Expect([&] { saved = Message(); });
  screen.keys({tv::kbEnter, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(saved, "Current settings saved.");
  EXPECT_THAT(work.Read("cr.prf"), HasSubstr("XX_NOTE.a\rb\r\n"));
  EXPECT_EQ(CheckStamp(work.Path("cr.prf")), kStampDone);
}

}  // namespace
}  // namespace guardd_test
