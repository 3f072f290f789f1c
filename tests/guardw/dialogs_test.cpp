// GUARDW's profile and password dialogs, driven on the offscreen platform.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <Qt>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>

#include "core/challenge.h"
#include "core/crc_stamp.h"
#include "core/outcomes.h"
#include "core/password.h"
#include "core/profile_store.h"
#include "platform/dos/code_page.h"
#include "platform/dos/file.h"
#include "platform/gui/main_window.h"
#include "guardw/program_state.h"
#include "tests/guardw/guardw_fixture.h"
#include "tests/support/build_passwords.h"
#include "tests/support/run_program.h"

namespace guardw_test {
namespace {

using gui::Driver;
using gui::automation::ModalState;

// Caption of the information and question boxes. Error boxes carry kErrorCaption instead, so a
// test that expects the wrong kind of box fails on its caption as well as on its icon.
constexpr char kMessageCaption[] = "Vigilor Administrator - Message";
// Mixed case on purpose: tests type it as "SECRET" and as "  sECRET " and expect both to pass.
constexpr char kPassword[] = "Secret";

// Master and user dialog controls, from their base
constexpr int kBoxOffsets[] = {2, 3, 4, 5, 6, 7, 9, 11, 12, 14, 15, 17};
// Runs parallel to kBoxOffsets and kMasterDefaults, so the three must be changed together. Index
// 3, for example, is offset 5, AD_ALLOW_STOP and default 1: box 305 in the master dialog and 805
// in the user dialog.
constexpr const char* kKeys[] = {"AD_ALLOW_DISINFECTION",  "AD_ALLOW_ERASING",
                                 "AD_ALLOW_IGNORE",        "AD_ALLOW_STOP",
                                 "AD_ALLOW_CHECK_NETWORK", "AD_FORCE_THOROUGH_CHECK",
                                 "AD_FORCE_AUTOMATIC_DISINFECTION", "AD_ALLOW_PROFILE",
                                 "AD_ALLOW_AUTORUN_PROFILE", "AD_LIST_ALL_CHECKED_FILES",
                                 "AD_LIST_ALL_CHANGED_SINCE_LAST", "AD_SHOW_SEVEN_MONTHS"};
// What a master profile shows for a missing key, in the order of kKeys; the zeros stand at indexes
// 5, 6, 9 and 10. The same numbers serve as expected box states and, turned into text, as expected
// record values.
constexpr int kMasterDefaults[] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1};

// The tests compare files with this code and not with the plain password. They also rely on letter
// case making no difference to it: "BRAND NEW" and "brand new" are expected to match the same
// saved password.
std::string CodeOf(std::string text) {
  std::string code;
  MakePasswordCode(text, code);
  return code;
}

// The records of a profile file as key and value.
std::map<std::string, std::string> Records(const std::string& path) {
  // A file that cannot be opened gives an empty map, the same as a file without records. Indexing
  // the result with a missing key yields "" too, so tests that must tell an absent record from an
  // empty one use count().
  std::map<std::string, std::string> records;
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadText)) return records;
  std::string line;
  while (file.ReadLine(line) == dos::ReadResult::Line) {
    // The split is at the first dot, so a value may hold dots of its own: "LAN_MSG_CMD.a.b"
    // becomes LAN_MSG_CMD and "a.b". Lines without a dot are skipped, and of two records with one
    // key the later wins.
    auto dot = line.find('.');
    if (dot != std::string::npos) records[line.substr(0, dot)] = line.substr(dot + 1);
  }
  return records;
}

// Gives each test a password.dat that holds the code of kPassword, and a way to put sealed
// profiles on disk. A typical test writes a profile, drives the dialogs inside Run, and reads the
// file back after Run has returned. Assertions that stop inside the Run lambda leave just the
// lambda, so the checks after Run are still carried out.
class DialogsTest : public GuardWTest {
 protected:
  // The base fixture is set up first because writing the password goes through its
  // WriteProgramFile. Tests of a missing password file remove it again as their first step.
  void SetUp() override {
    GuardWTest::SetUp();
    SetPassword(kPassword);
  }

  // Stores the code, not the text, and may be called again in a test to replace the password from
  // SetUp.
  void SetPassword(const std::string& password) { WriteProgramFile("password.dat", CodeOf(password)); }

  // A sealed profile of these lines (each "KEY.value").
  std::string WriteProfile(const std::string& name, const std::vector<std::string>& lines) {
    // Lines end in CR LF, and the ZZ_CRC record has to be in the text before SetStamp seals the
    // file on disk. Whoever changes the text afterwards breaks the seal, which the test of a
    // modified profile makes use of.
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    text += "ZZ_CRC.CRCVMARK1111111111111111\r\n";
    temp_.Write(name, text);
    // EXPECT and not ASSERT, since a googletest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(SetStamp(temp_.Path(name)), kStampDone);
    return temp_.Path(name);
  }
};

// The message box that is up now: its text, caption and icon; answered.
void ExpectBox(Driver& driver, const std::string& text, const std::string& caption, gui::BoxIcon icon) {
  // This state is a copy taken before the answer; the wait at the end compares the live state with
  // it.
  ModalState box = driver.WaitForMessageBox();
  // On failure this leaves ExpectBox alone and the calling test goes on, so the text is printed to
  // show which box was missing.
  ASSERT_TRUE(box.IsMessageBox()) << "no box for: " << text;
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, caption);
  EXPECT_EQ(box.icon, icon);
  // Gives the default answer, which is Yes for a question. A test that wants No calls
  // AnswerMessageBoxWith instead.
  driver.AnswerMessageBox();
  // Waits until this box is gone, so that the next ExpectBox cannot read it a second time. Another
  // box may follow at once; it is told apart by its text or its depth. Two boxes alike in both
  // would keep this waiting until its limit.
  driver.WaitFor([&] {
    ModalState now = gui::automation::Modal();
    return !now.IsMessageBox() || now.text != box.text || now.depth != box.depth;
  });
}

// For refusals and failures, which share one caption and the stop icon; the default answer closes
// the box.
void ExpectError(Driver& driver, const std::string& text) { ExpectBox(driver, text, kErrorCaption, gui::BoxIcon::Stop); }
void ExpectInformation(Driver& driver, const std::string& text) {
  ExpectBox(driver, text, kMessageCaption, gui::BoxIcon::Information);
}

// Returns whatever is on top even when the wait ran out, so a caller that depends on the dialog
// has to check its template name, caption or focus.
ModalState WaitForTemplate(Driver& driver, const std::string& name) {
  driver.WaitFor([&] { return gui::automation::Modal().templateName == name; });
  return driver.Modal();
}

// File, Open with a name typed and OK.
void OpenName(Driver& driver, const std::string& name) {
  // After a refused name the open dialog is still up, and it is used again as it stands. Ctrl+O is
  // pressed only when another state is on top, which lets a test call this in a loop of bad names.
  if (driver.Modal().templateName != "OPENDLG") {
    driver.PressKey(Qt::Key_O, gui::kControl);
    ASSERT_EQ(WaitForTemplate(driver, "OPENDLG").caption, "Open file");
  }
  // SetText replaces what the field held, so the name refused before does not run into the new
  // one. The function does not wait after OK: the caller knows whether a box or a dialog should
  // follow.
  driver.SetText(601, name);
  driver.PressButton(603);
}

// Save in the profile dialog with the administrator's password typed.
void SaveWithPassword(Driver& driver, int saveButton, const std::string& password = kPassword) {
  // The button is 321 in the master dialog and 821 in the user dialog. The function returns right
  // after OK in the password dialog, so the caller has to take the box that reports the result.
  driver.PressButton(saveButton);
  ASSERT_EQ(WaitForTemplate(driver, "PASSWRDDLG").caption, "Password");
  driver.TypeText(701, password);
  driver.PressButton(703);
}

// The base is 300 for the master dialog and 800 for the user dialog, and the states come in the
// order of kKeys: 0 cleared, 1 checked, 2 the third state. The dialog must be one of these two, as
// each control is used without a test for null.
std::vector<int> Boxes(const ModalState& dialog, int base) {
  std::vector<int> states;
  for (int offset : kBoxOffsets) states.push_back(dialog.Control(base + offset)->check);
  return states;
}

// A screen reader knows each field by the label beside it, which the program sets as the
// dialog starts (the templates' labels come after their fields and have no mnemonic).
TEST_F(DialogsTest, EveryFieldIsNamedByItsLabel) {
  const std::string name = temp_.Path("named.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    // The dialog is opened by hand here because OpenName would press OK before the field names
    // could be read.
    driver.PressKey(Qt::Key_O, gui::kControl);
    ASSERT_EQ(WaitForTemplate(driver, "OPENDLG").caption, "Open file");
    EXPECT_EQ(test::FieldNames(driver), (std::map<int, std::string>{{601, "Filename:"}}));
    driver.SetText(601, name);
    driver.PressButton(603);
    WaitForTemplate(driver, "NEWTYPEDLG");
    driver.PressButton(503);
    WaitForTemplate(driver, "MASTERDLG");
    // The profile dialog's edits are required to have some name; the exact text is compared in the
    // dialogs with a single field.
    for (const auto& [id, heard] : test::FieldNames(driver)) EXPECT_FALSE(heard.empty()) << "edit " << id;
    driver.PressButton(321);
    ASSERT_EQ(WaitForTemplate(driver, "PASSWRDDLG").caption, "Password");
    EXPECT_EQ(test::FieldNames(driver), (std::map<int, std::string>{{701, "Password:"}}));
  });
}

// Follows a new file from its name to the sealed profile, with the file looked for on disk before
// the type is chosen and again before Save, so that a file created too early is caught.
TEST_F(DialogsTest, ANewProfileIsLeftAbsentUntilSaveThenWrittenAndSealed) {
  const std::string name = temp_.Path("new.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, name);
    ModalState type = WaitForTemplate(driver, "NEWTYPEDLG");
    EXPECT_EQ(type.caption, "New profile type");
    EXPECT_EQ(type.Text(501), "Master profile");
    EXPECT_EQ(type.Text(502), "User profile");
    // The master profile is selected from the start, which is why OK alone leads to MASTERDLG here
    // and in the tests below.
    EXPECT_EQ(type.Control(501)->check, 1);
    EXPECT_EQ(type.Control(502)->check, 0);
    EXPECT_FALSE(std::filesystem::exists(name));
    driver.PressButton(503);
    ModalState master = WaitForTemplate(driver, "MASTERDLG");
    EXPECT_EQ(master.caption, name + " - Master profile");
    EXPECT_EQ(Boxes(master, 300), std::vector<int>(std::begin(kMasterDefaults), std::end(kMasterDefaults)));
    EXPECT_EQ(master.Text(301), "Allow user actions");
    EXPECT_EQ(master.Text(318), "Command issued when virus is found");
    EXPECT_EQ(master.Text(307), "Force thorough check");
    EXPECT_EQ(master.Text(321), "&Save...");
    EXPECT_EQ(master.Text(323), "&Default settings");
    EXPECT_EQ(master.Text(322), "&Help");
    EXPECT_FALSE(std::filesystem::exists(name)) << "nothing on disk before Save";
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    EXPECT_EQ(driver.Modal().templateName, "MASTERDLG") << "the dialog stays";
    // Saving does not close the profile dialog, so it has to be cancelled before Run can end with
    // no dialog up.
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal()) << "Cancel leaves the open dialog too";
  });
  EXPECT_EQ(CheckStamp(name), kStampDone);
  auto records = Records(name);
  // The boxes were not touched, so the file must hold the defaults in text form: index 3 is "1"
  // and index 5 is "0". All twelve keys are written, those at 0 included.
  for (std::size_t i = 0; i < std::size(kKeys); ++i) EXPECT_EQ(records[kKeys[i]], std::to_string(kMasterDefaults[i]));
  EXPECT_EQ(records["AD_MASTER"], "1");
  EXPECT_EQ(records["AD_PASSWORD_STRING"], CodeOf(kPassword));
  // Asked with count(), because the new profile's command is empty and indexing would give the
  // same "" for a record that was not written.
  EXPECT_EQ(records.count("LAN_MSG_CMD"), 1u);
  EXPECT_EQ(records.count("AA_00"), 1u);
}

// Bad names keep the open dialog up with the focus on the name.
TEST_F(DialogsTest, RefusedNamesGetTheirMessageAndTheFocusBack) {
  temp_.Write("plain.txt", "no profile here\r\n");
  std::filesystem::create_directory(temp_.Path("folder"));
  // Nobody opens the other end of this pipe, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(::mkfifo(temp_.Path("pipe").c_str(), 0600), 0);
  const std::string existing = WriteProfile("there.prf", {"AD_MASTER.1"});
  // In order: an empty name, a relative name with no such file, a full path whose directory does
  // not exist, and a file that is there but holds no profile records.
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "A filename has to be specified."},
      {"missing.prf", "Full path needs to be specified."},
      {temp_.Path("no/such/dir/new.prf"), "An invalid filename was specified."},
      {temp_.Path("plain.txt"), "File is not a valid profile."},
  };
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    // The first round opens the dialog and the later ones find it still up, so the loop also shows
    // that a refusal does not close it.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name.substr(0, 60));
      OpenName(driver, c.name);
      ExpectError(driver, c.message);
      ModalState open = WaitForTemplate(driver, "OPENDLG");
      // Polled, since the focus may come back a moment after the box has gone.
      EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 601; }));
    }
    // a name longer than the 255 characters a name may have is refused whole, never cut to
    // the name of some other file that Save would then write; typed or set, it stays whole
    const std::string tooLong = temp_.Path(std::string(300 - temp_.path().size() - 1, 'n'));
    // TypeText adds to what the field holds, so the field is emptied first. The name is 300
    // characters with its directory: a directory of 20 characters leaves room for the separator
    // and 279 letters.
    driver.SetText(601, "");
    driver.TypeText(601, tooLong);
    EXPECT_EQ(driver.Modal().Text(601), tooLong);
    driver.PressButton(603);
    ExpectError(driver, "An invalid filename was specified.");
    EXPECT_EQ(WaitForTemplate(driver, "OPENDLG").focused, 601);
    // The first 255 characters are what a cut name would have been; no file of that name may have
    // appeared.
    EXPECT_FALSE(std::filesystem::exists(tooLong.substr(0, 255)));
    // a directory is no profile: one message says so
    OpenName(driver, temp_.Path("folder"));
    // The text is the one given for a missing directory, not the one for a file that is no
    // profile.
    ExpectError(driver, "An invalid filename was specified.");
    EXPECT_EQ(WaitForTemplate(driver, "OPENDLG").templateName, "OPENDLG") << "no second box";
    EXPECT_EQ(WaitForTemplate(driver, "OPENDLG").focused, 601);
    // nor is a pipe, which is refused at once instead of waiting for a writer for ever
    OpenName(driver, temp_.Path("pipe"));
    // Two boxes come for one name, first the one that gives the reason and then the general one.
    // Both have to be answered in this order before the open dialog can be used again.
    ExpectError(driver, "Cannot open profile file " + temp_.Path("pipe") + " for input: Invalid data");
    ExpectError(driver, "File is not a valid profile.");
    EXPECT_EQ(WaitForTemplate(driver, "OPENDLG").focused, 601);
    // a relative name of a file that is there is taken
    ASSERT_EQ(::chdir(temp_.path().c_str()), 0);
    // Unlike "missing.prf" above, this relative name belongs to a file in the working directory,
    // so no full path is asked for. The caption shows the name as typed.
    OpenName(driver, "there.prf");
    EXPECT_EQ(WaitForTemplate(driver, "MASTERDLG").caption, "there.prf - Master profile");
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
  // The working directory belongs to the whole process, so it is moved out of the temporary
  // directory before later tests run.
  ASSERT_EQ(::chdir("/"), 0);
  // The refused path must not have had its directories created along the way.
  EXPECT_FALSE(std::filesystem::exists(temp_.Path("no")));
  EXPECT_EQ(CheckStamp(existing), kStampDone) << "opening writes nothing";
}

// The seal is broken by changing one value behind its back. The profile must still open, show the
// changed value, and be valid again after a Save.
TEST_F(DialogsTest, AModifiedProfileOpensAfterTheMessageAndIsSealedAgainOnSave) {
  const std::string path = WriteProfile("changed.prf", {"AD_MASTER.1", "AD_ALLOW_STOP.1"});
  std::string text = temp_.Read("changed.prf");
  // Both texts are 15 characters long, so the replacement changes one digit and shifts nothing
  // else in the file.
  text.replace(text.find("AD_ALLOW_STOP.1"), 15, "AD_ALLOW_STOP.0");
  temp_.Write("changed.prf", text);
  // Makes sure the seal really is broken; otherwise the message expected below would have no
  // cause.
  ASSERT_NE(CheckStamp(path), kStampDone);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    ExpectInformation(driver,
                      "The profile has been modified and can no longer be used by Vigilor.  Save the profile again "
                      "to make it valid.");
    ModalState master = WaitForTemplate(driver, "MASTERDLG");
    // 0 is the value from the changed text. The default for this box is 1, so the state also shows
    // that the settings were read and not replaced by defaults.
    EXPECT_EQ(master.Control(305)->check, 0);
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(CheckStamp(path), kStampDone);
}

// A user profile shows what it leaves unset in the third state and writes nothing for it;
// a master profile shows the default and writes it.
TEST_F(DialogsTest, UnsetSettingsOfUserAndMasterProfiles) {
  // The lines cover one valid value, one out of range, one unknown key and a command. The other
  // settings are left out, so they must show the third state.
  const std::string user = WriteProfile("user.prf", {"AD_MASTER.0", "AD_ALLOW_ERASING.0", "AD_ALLOW_IGNORE.7",
                                                     "UNKNOWN_KEY.kept?", "LAN_MSG_CMD.net send"});
  const std::string master = WriteProfile("master.prf", {"AD_MASTER.1", "AD_ALLOW_ERASING.0", "UNKNOWN_KEY.kept"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, user);
    ModalState dialog = WaitForTemplate(driver, "USERDLG");
    EXPECT_EQ(dialog.caption, user + " - User profile");
    // One entry for each of the twelve boxes, all in the third state, and then the one stored
    // value is put in at its index in kKeys.
    std::vector<int> expected(12, 2);
    expected[1] = 0;  // AD_ALLOW_ERASING 0; AD_ALLOW_IGNORE 7 reads as unset
    EXPECT_EQ(Boxes(dialog, 800), expected);
    EXPECT_EQ(dialog.Text(820), "net send");
    EXPECT_FALSE(dialog.Control(823)) << "no Default settings in the user dialog";
    // the third state of box 805 comes round again: checked, third state, cleared, checked
    std::vector<int> cycle;
    // Six presses go round the three states twice. Starting from the third state the box reads 0,
    // 1, 2 and again 0, 1, 2, so it ends unset and its record must be missing after the Save.
    for (int i = 0; i < 6; ++i) {
      driver.PressButton(805);
      driver.WaitFor([] { return true; });
      cycle.push_back(driver.Modal().Control(805)->check);
    }
    EXPECT_EQ(cycle, (std::vector<int>{0, 1, 2, 0, 1, 2}));  // left in the third state
    driver.SetText(820, "");
    SaveWithPassword(driver, 821);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    // The first profile's dialogs must be gone before the next name is opened, or OpenName would
    // meet the wrong dialog.
    ASSERT_TRUE(driver.WaitForNoModal());

    OpenName(driver, master);
    dialog = WaitForTemplate(driver, "MASTERDLG");
    EXPECT_EQ(dialog.Control(305)->check, 1) << "the default for a missing key";
    EXPECT_EQ(dialog.Control(303)->check, 0);
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  auto userRecords = Records(user);
  // These counts stand before any indexing of the same keys, since indexing a map inserts the
  // missing key and would turn a 0 into a 1.
  EXPECT_EQ(userRecords.count("AD_ALLOW_STOP"), 0u);
  EXPECT_EQ(userRecords.count("AD_ALLOW_IGNORE"), 0u);
  EXPECT_EQ(userRecords["AD_ALLOW_ERASING"], "0");
  EXPECT_EQ(userRecords.count("UNKNOWN_KEY"), 0u) << "the user dialog keeps only its own keys";
  EXPECT_EQ(userRecords.count("LAN_MSG_CMD"), 0u) << "an empty command writes no record";
  EXPECT_EQ(userRecords["AD_MASTER"], "0");
  EXPECT_EQ(CheckStamp(user), kStampDone);
  auto masterRecords = Records(master);
  // Box 305 showed the default without being stored, and the Save turns it into a record, where
  // the user profile above leaves the same key out.
  EXPECT_EQ(masterRecords["AD_ALLOW_STOP"], "1");
  EXPECT_EQ(masterRecords["AD_ALLOW_ERASING"], "0");
  EXPECT_EQ(masterRecords["UNKNOWN_KEY"], "kept") << "the master dialog keeps what it does not know";
  // The count comes first: with the record known to be there, the "" on the next line means an
  // empty value and not a missing one.
  EXPECT_EQ(masterRecords.count("LAN_MSG_CMD"), 1u);
  EXPECT_EQ(masterRecords["LAN_MSG_CMD"], "");
}

// The stored values are the opposite of the defaults, 0 for AD_ALLOW_STOP where the default is 1
// and 1 for AD_FORCE_THOROUGH_CHECK where it is 0, so the button has to change both boxes and the
// command to pass.
TEST_F(DialogsTest, DefaultSettingsFillTheBoxesAndEmptyTheCommand) {
  const std::string path = WriteProfile("m.prf", {"AD_MASTER.1", "AD_ALLOW_STOP.0", "AD_FORCE_THOROUGH_CHECK.1",
                                                  "LAN_MSG_CMD.alert"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    ASSERT_EQ(WaitForTemplate(driver, "MASTERDLG").Text(320), "alert");
    driver.PressButton(323);
    // The emptied command is the sign that the button has taken effect; the boxes are compared
    // after it.
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Text(320).empty(); }));
    EXPECT_EQ(Boxes(driver.Modal(), 300), std::vector<int>(std::begin(kMasterDefaults), std::end(kMasterDefaults)));
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(Records(path)["LAN_MSG_CMD"], "alert") << "the store waits for Save";
}

// Every byte 0x7F to 0xFF of code page 437.
std::string UpperBytes() {
  std::string bytes;
  // The counter is an int because a char could not go past 0xFF to end the loop. The result has
  // 129 bytes: the 128 upper ones and 0x7F.
  for (int byte = 0x7F; byte <= 0xFF; ++byte) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

// The command is shown as the characters of code page 437 it holds, those that the Windows
// set lacks included, and a Save writes back every byte of it, untouched or edited.
TEST_F(DialogsTest, TheCommandKeepsEveryOemByteThroughASave) {
  // The stored text is in bytes of code page 437, while the typed and shown texts are UTF-8. A
  // literal is split after a hex escape when the next letter is a hex digit: in "\xF6" "B" the B
  // would otherwise become part of the escape.
  struct Case {
    const char* what;
    std::string stored;
    const char* typed;
    const char* shownStart;
  } cases[] = {
      {"untouched", "A\xCD\xB0\xE1\x82\x9B\xF6" "B caf\x82 \x9C", "", "A═░ßé¢÷B café £"},
      {"edited at the end", "A" + UpperBytes() + "Z", "X", "A⌂ÇüéâäàåçêëèïîìÄÅ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteProfile("c.prf", {"AD_MASTER.1", "LAN_MSG_CMD." + c.stored});
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      OpenName(driver, path);
      std::string shown = WaitForTemplate(driver, "MASTERDLG").Text(320);
      // A search that may match at position 0 alone, so this asks whether the shown text starts
      // with the expected characters.
      EXPECT_EQ(shown.rfind(c.shownStart, 0), 0u) << shown;
      // Neither stored text holds a question mark, so one in the field would stand for a character
      // that was lost on the way.
      EXPECT_EQ(shown.find('?'), std::string::npos) << shown;
      // In the first case the typed text is empty, which makes it a Save of an untouched command.
      // In the second the X goes behind the stored text, as the comparison at the end expects.
      driver.TypeText(320, c.typed);
      SaveWithPassword(driver, 321);
      ExpectInformation(driver, "Current settings saved.");
      driver.PressButton(win::IDCANCEL);
      ASSERT_TRUE(driver.WaitForNoModal());
    });
    EXPECT_EQ(Records(path)["LAN_MSG_CMD"], c.stored + c.typed);
  }
}

// Code page 437 text as the UTF-8 of its characters (0x7F as its house).
std::string CharactersOf(const std::string& oem) {
  std::string utf8;
  // The unsigned char keeps the upper bytes from turning negative: 0xE1 must reach the conversion
  // as 225.
  for (unsigned char byte : oem) dos::AppendUtf8(utf8, dos::OemToUnicode(byte));
  return utf8;
}

// A command of all 128 upper bytes and 0x7F written by each administrator's rules (vigprof
// write, which writes as that administrator's dialog does) is read here, edited and saved
// with every byte that was not typed over.
TEST_F(DialogsTest, EveryAdministratorsCommandKeepsEveryByteThroughAnEditHere) {
  const std::string bytes = UpperBytes();
  for (const char* writer : {"guardw", "guardd", "admin"}) {
    SCOPED_TRACE(writer);
    const std::string path = temp_.Path(std::string(writer) + ".prf");
    // The password goes to standard input with a line end behind it. The command is passed as
    // UTF-8, so the program has to turn it into code page 437 bytes itself.
    test::ProgramResult written = test::RunProgram(
        "vigprof", {"write", "--as", writer, "--master", "--dir", programDir_, "--command", CharactersOf(bytes), path},
        std::string(kPassword) + "\n");
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    // Checked before the dialogs touch the file, so that a byte lost by the writing program is not
    // blamed on the edit that follows.
    ASSERT_EQ(Records(path)["LAN_MSG_CMD"], bytes);
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      OpenName(driver, path);
      WaitForTemplate(driver, "MASTERDLG");
      driver.TypeText(320, "X");
      SaveWithPassword(driver, 321);
      ExpectInformation(driver, "Current settings saved.");
      driver.PressButton(win::IDCANCEL);
      ASSERT_TRUE(driver.WaitForNoModal());
    });
    EXPECT_EQ(Records(path)["LAN_MSG_CMD"], bytes + "X");
  }
  // Typed here, every one of them is taken and saved as its byte.
  const std::string typed = temp_.Path("typed.prf");
  // The file is new, so this part goes through the type dialog, and no stored command can lend its
  // characters to the field.
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, typed);
    WaitForTemplate(driver, "NEWTYPEDLG");
    driver.PressButton(503);
    WaitForTemplate(driver, "MASTERDLG");
    driver.TypeText(320, CharactersOf(bytes));
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // The UTF-8 text typed above must come back as the 129 single bytes it was made from.
  EXPECT_EQ(Records(typed)["LAN_MSG_CMD"], bytes);
}

// What goes on into the OEM set takes every character code page 437 holds, with a beep for
// the rest, whatever the edit held before (a control character read from the file): nothing
// typed is saved as "?". The name is the Windows set's own and takes "€".
TEST_F(DialogsTest, EditsTakeOnlyWhatTheirCharacterSetsHold) {
  // In the first case ü, Σ and ─ are saved as 0x81, 0xE4 and 0xC4, while € and 中 are dropped. In
  // the second, € and 日 are dropped and Ω and ─ become 0xEA and 0xC4 behind the control characters
  // already stored.
  struct Case {
    std::string stored;
    const char* typed;
    std::string saved;
  } cases[] = {
      {"", "echo ü€中Σ─x", "echo \x81\xE4\xC4x"},
      {"A\x01" "B\tC\x1B" "D\x7F" "E", "X€日Ω─", "A\x01" "B\tC\x1B" "D\x7F" "EX\xEA\xC4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> lines = {"AD_MASTER.1"};
    // With nothing stored the record is left out altogether, so the command starts from a missing
    // key and not from an empty value.
    if (!c.stored.empty()) lines.push_back("LAN_MSG_CMD." + c.stored);
    const std::string path = WriteProfile("t.prf", lines);
    int beeps = 0;
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      driver.PressKey(Qt::Key_O, gui::kControl);
      WaitForTemplate(driver, "OPENDLG");
      // The same euro sign that the command refuses below must stay in the name field. The text is
      // then replaced by the real path.
      driver.TypeText(601, "€ ü");
      EXPECT_EQ(driver.Modal().Text(601), "€ ü");
      driver.SetText(601, path);
      driver.PressButton(603);
      WaitForTemplate(driver, "MASTERDLG");
      // The driver's number of beeps is a running total, so it is read before and after the typing
      // and the difference is kept.
      beeps = driver.Beeps();
      driver.TypeText(320, c.typed);
      beeps = driver.Beeps() - beeps;
      SaveWithPassword(driver, 321);
      ExpectInformation(driver, "Current settings saved.");
      driver.PressButton(win::IDCANCEL);
      ASSERT_TRUE(driver.WaitForNoModal());
    });
    // One beep for each of the two characters refused in either case; the accepted ones must be
    // silent.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(Records(path)["LAN_MSG_CMD"], c.saved);
  }
}

// A name typed with accents is the UTF-8 name on disk: an existing one opens with its
// settings and is saved under the same name, a new one is created under it.
TEST_F(DialogsTest, NamesWithAccentsAreTheSystemsNamesOnDisk) {
  temp_.Write("naïve.prf", "AD_MASTER.1\r\nAD_ALLOW_STOP.0\r\nZZ_CRC.CRCVMARK1111111111111111\r\n");
  // Here the name is given with ï as the single byte 0xEF, as in the Windows set, while the file
  // was written under its UTF-8 name. WriteProfile uses one spelling for both steps, so the
  // profile is put together by hand.
  ASSERT_EQ(SetStamp(temp_.Path("na\xEFve.prf")), kStampDone);
  const std::string existing = temp_.Path("naïve.prf"), created = temp_.Path("café.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, existing);
    ModalState master = WaitForTemplate(driver, "MASTERDLG");
    EXPECT_EQ(master.caption, existing + " - Master profile");
    EXPECT_EQ(master.Control(305)->check, 0);  // Stop checking, as stored
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    OpenName(driver, created);
    WaitForTemplate(driver, "NEWTYPEDLG");
    driver.PressButton(503);
    WaitForTemplate(driver, "MASTERDLG");
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // Listing the directory shows the names as they are on disk. A Save under differently encoded
  // bytes would leave an additional file, or one of another name, and fail the comparison.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
    if (entry.path().extension() == ".prf") names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("naïve.prf", "café.prf"));
  // The stored 0 must have survived the Save; the default would have been 1.
  EXPECT_NE(temp_.Read("naïve.prf").find("AD_ALLOW_STOP.0\r\n"), std::string::npos);
  // The new file was created through the dialog and is found here by its single-byte spelling,
  // with é as 0xE9.
  EXPECT_EQ(CheckStamp(temp_.Path("caf\xE9.prf")), kStampDone);
}

// Goes through each way the password step can fail, in one sitting: empty, blanks, wrong, then
// Cancel. The profile dialog must outlive them all with the changed box, so that the right
// password can still save it.
TEST_F(DialogsTest, AFailedPasswordStepWritesNothing) {
  const std::string path = WriteProfile("keep.prf", {"AD_MASTER.1", "AD_ALLOW_STOP.0"});
  const std::string before = temp_.Read("keep.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    WaitForTemplate(driver, "MASTERDLG");
    // Changes AD_ALLOW_STOP from the stored 0 to 1, which the last check looks for in the file.
    driver.PressButton(305);
    // the password dialog: empty, then wrong, each keeps it open with the focus on the field
    driver.PressButton(321);
    ModalState password = WaitForTemplate(driver, "PASSWRDDLG");
    EXPECT_EQ(password.Text(702), "Password:");
    driver.PressButton(703);
    ExpectError(driver, "A password needs to be specified.");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 701; }));
    // Blanks count as no password, so the message is the one for an empty field and not the one
    // for a wrong password.
    driver.TypeText(701, "   ");
    driver.PressButton(703);
    ExpectError(driver, "A password needs to be specified.");
    // SetText replaces the three blanks typed before, which TypeText would have kept in front.
    driver.SetText(701, "wrong");
    driver.PressButton(703);
    ExpectError(driver, "Invalid password");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 701; }));
    // Cancelling the password ends the Save with a message of its own and returns to the profile
    // dialog, not to the main window.
    driver.PressButton(win::IDCANCEL);
    ExpectError(driver, "Current settings could not be saved.");
    EXPECT_EQ(driver.Modal().templateName, "MASTERDLG");
    // the right password in other letter case and with blanks round it passes
    SaveWithPassword(driver, 321, "  sECRET ");
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_NE(temp_.Read("keep.prf"), before);
  // The change made before the failed attempts is the one that was saved in the end.
  EXPECT_EQ(Records(path)["AD_ALLOW_STOP"], "1");
}

TEST_F(DialogsTest, CancellingThePasswordLeavesTheFileAsItWas) {
  const std::string path = WriteProfile("same.prf", {"AD_MASTER.0"});
  const std::string before = temp_.Read("same.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    WaitForTemplate(driver, "USERDLG");
    // Changes a box first, so that there is an unsaved setting which could have reached the file.
    driver.PressButton(802);
    driver.PressButton(821);
    WaitForTemplate(driver, "PASSWRDDLG");
    driver.PressKey(Qt::Key_Escape);
    ExpectError(driver, "Current settings could not be saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // Compares the whole text and not single records, so a rewritten seal would show as well.
  EXPECT_EQ(temp_.Read("same.prf"), before);
}

// Without password.dat a Save sets up a password first, and the profile carries its code.
TEST_F(DialogsTest, SaveWithoutPasswordFileGoesToTheNewPasswordDialog) {
  // SetUp has written this file, so it has to go before the program looks for it.
  RemoveProgramFile("password.dat");
  const std::string name = temp_.Path("first.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, name);
    WaitForTemplate(driver, "NEWTYPEDLG");
    driver.PressKey(Qt::Key_Down);  // the arrow selects the user profile
    // The arrow's effect is waited for before Return is pressed; otherwise OK might still be given
    // for the master profile.
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Control(502)->check == 1; }));
    driver.PressKey(Qt::Key_Return);
    WaitForTemplate(driver, "USERDLG");
    driver.PressButton(821);
    // The new password dialog comes in the place where the password would have been asked for.
    ModalState fresh = WaitForTemplate(driver, "NEWPASSDLG");
    EXPECT_EQ(fresh.caption, "Password");
    // With no password.dat there is no current password to compare with, so this fixed one is what
    // the old password field accepts.
    driver.SetText(405, test::kMasterOldPassword);
    // The two entries differ in letter case and must still be taken as equal.
    driver.SetText(402, "Brand new");
    driver.SetText(404, "BRAND NEW");
    driver.PressButton(407);
    // Two boxes follow from one press: the password is stored, and the Save that was waiting then
    // finishes without asking for it again.
    ExpectInformation(driver,
                      "New password was saved and will be used in all the master profiles created from now on.");
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // The file and the profile record must hold the same code, whatever the letter case it is worked
  // out from here.
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf("BRAND NEW"));
  EXPECT_EQ(Records(name)["AD_PASSWORD_STRING"], CodeOf("brand new"));
  EXPECT_EQ(Records(name)["AD_MASTER"], "0");
}

// A record the dialog does not show whose value holds a lone carriage return goes back
// exactly as it was read, so the profile saves. A value typed with one is refused before
// the password is asked, and the message names its record: nothing is written.
TEST_F(DialogsTest, ARecordReadWithACarriageReturnSavesAndATypedOneIsRefusedByName) {
  // The carriage return stands alone inside the value, not in front of a line feed, so it is part
  // of the record and not a line end.
  const std::string path = WriteProfile("cr.prf", {"AD_MASTER.1", "UNKNOWN_KEY.one\rtwo"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    WaitForTemplate(driver, "MASTERDLG");
    SaveWithPassword(driver, 321);
    ExpectInformation(driver, "Current settings saved.");
    ASSERT_EQ(WaitForTemplate(driver, "MASTERDLG").templateName, "MASTERDLG");
    // Replaces the command with a text that a profile line cannot hold. The unknown record has a
    // carriage return too, but it was read from the file and not entered.
    driver.SetText(320, "net send\rx");
    driver.PressButton(321);
    // The box is the first thing to come up after Save; had the password been asked for first, no
    // message box would be found here.
    ModalState box = driver.WaitForMessageBox();
    EXPECT_EQ(box.caption, kErrorCaption);
    EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
    EXPECT_EQ(box.text, "Settings cannot be saved - the value of LAN_MSG_CMD contains a line feed, carriage "
                        "return, NUL or Ctrl+Z character.");
    driver.AnswerMessageBox();
    ASSERT_EQ(WaitForTemplate(driver, "MASTERDLG").templateName, "MASTERDLG");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(Records(path)["UNKNOWN_KEY"], "one\rtwo");
  EXPECT_EQ(CheckStamp(path), kStampDone);
  // The first Save wrote the empty command. Had the refused one written something, the value would
  // be different.
  EXPECT_EQ(Records(path)["LAN_MSG_CMD"], "");
}

// A write that fails: the store's message, then the program's; the dialog keeps its values.
TEST_F(DialogsTest, AProfileThatCannotBeWrittenGivesTheHarddriveMessage) {
  // The directory exists while the name is opened, so the name is accepted and the failure is put
  // off until Save.
  std::filesystem::create_directory(temp_.Path("gone"));
  const std::string name = temp_.Path("gone/p.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, name);
    WaitForTemplate(driver, "NEWTYPEDLG");
    driver.PressButton(503);
    WaitForTemplate(driver, "MASTERDLG");
    // Turns the box from its default 0 to 1, so that the check after the failure can tell kept
    // values from ones that were set up anew.
    driver.PressButton(307);
    // the directory becomes a plain file: the profile cannot be created there, which the
    // save finds before it asks for the password
    std::filesystem::remove(temp_.Path("gone"));
    // A path that leads through a plain file cannot be created, whatever rights the user has, so
    // the failure does not depend on who runs the test.
    temp_.Write("gone", "");
    driver.PressButton(321);
    ModalState storeMessage = driver.WaitForMessageBox();
    EXPECT_EQ(storeMessage.caption, kErrorCaption);
    EXPECT_EQ(storeMessage.icon, gui::BoxIcon::Stop);
    // Compares the beginning alone, because the reason behind the colon is not fixed by this test.
    EXPECT_EQ(storeMessage.text.rfind("Cannot open profile file " + name + " for output: ", 0), 0u) << storeMessage.text;
    // Counted from the main window: the open dialog, the profile dialog and the box make three.
    EXPECT_EQ(storeMessage.depth, 3) << "owned by the profile dialog";
    driver.AnswerMessageBox();
    ExpectError(driver, "Settings cannot be saved - please check your harddrive.");
    ModalState master = WaitForTemplate(driver, "MASTERDLG");
    EXPECT_EQ(master.Control(307)->check, 1);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_TRUE(std::filesystem::is_regular_file(temp_.Path("gone")));
}

// The new password dialog's checks, in their order, with the field each puts the focus on.
TEST_F(DialogsTest, NewPasswordChecksInOrder) {
  // Each case passes the checks in front of its own, which fixes their order. The fourth has
  // matching new entries but a wrong old password; the fifth has the right one and entries that
  // differ. The focus ids are 405 for the old password, 402 for the new and 404 for the repeat.
  struct Case {
    std::string old, fresh, again;
    const char* message;
    int focus;
  } cases[] = {
      {"", "a", "a", "The old password has to be specified.", 405},
      {"x", " ", "a", "A new password has to be specified.", 402},
      {"x", "a", "", "The new password needs to be entered again.", 404},
      {"wrong", "a", "a", "Invalid old password.", 405},
      {kPassword, "one", "two", "The entries for the new password do not match.", 402},
      {kPassword, test::Lower(test::kInstallationPassword), test::kInstallationPassword, "Cannot use the installation password as your password.", 402},
  };
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, gui::kControl);
    ModalState dialog = WaitForTemplate(driver, "NEWPASSDLG");
    EXPECT_EQ(dialog.Text(406), "Old password:");
    EXPECT_EQ(dialog.Text(403), "New password (again):");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      // All three fields are set in every round, because the dialog stays open and would otherwise
      // keep the entries of the case before.
      driver.SetText(405, c.old);
      driver.SetText(402, c.fresh);
      driver.SetText(404, c.again);
      driver.PressButton(407);
      ExpectError(driver, c.message);
      EXPECT_TRUE(driver.WaitFor([&] { return gui::automation::Modal().focused == c.focus; }));
      // StepFailed belongs to the program, so it is read through driver.Call. Each refusal must
      // leave it at 1.
      EXPECT_EQ(driver.Call<int>([] { return StepFailed; }), 1);
    }
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf(kPassword)) << "unchanged";
}

// Shows both sides in one dialog: some other old password is turned away with a message about the
// missing file, and the master old password is accepted and creates the file.
TEST_F(DialogsTest, WithoutPasswordFileOnlyTheMasterOldPasswordOpensTheWay) {
  RemoveProgramFile("password.dat");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    driver.SetText(405, "anything");
    driver.SetText(402, "new one");
    driver.SetText(404, "new one");
    driver.PressButton(407);
    ExpectError(driver, "Cannot find file PASSWORD.DAT.");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 405; }));
    // The new entries are not set again: the refusal must have left them in their fields, as the
    // saved code shows. The old password passes in lower case and with blanks round it.
    driver.SetText(405, " " + test::Lower(test::kMasterOldPassword) + " ");
    driver.PressButton(407);
    ExpectInformation(driver,
                      "New password was saved and will be used in all the master profiles created from now on.");
    EXPECT_TRUE(driver.WaitForNoModal());
    // The refusal before had failed the step; the success must set it back to 0.
    EXPECT_EQ(driver.Call<int>([] { return StepFailed; }), 0);
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf("new one"));
}

// password.dat that cannot be written (here a directory of that name): the message, the
// focus on the old password, the step failed and nothing changed.
TEST_F(DialogsTest, APasswordFileThatCannotBeWrittenIsRefusedAndLeftAsItWas) {
  // A directory cannot be opened for writing by any user, so the write fails even where file
  // permissions would not stop it.
  RemoveProgramFile("password.dat");
  std::filesystem::create_directory(ProgramFile("password.dat"));
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    // The old password is the right one for a missing file, so the dialog's checks pass and the
    // write itself is what fails.
    driver.SetText(405, test::kMasterOldPassword);
    driver.SetText(402, "never");
    driver.SetText(404, "never");
    driver.PressButton(407);
    ExpectError(driver, "Settings cannot be saved - please check your harddrive.");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 405; }));
    EXPECT_EQ(driver.Modal().templateName, "NEWPASSDLG");
    EXPECT_EQ(driver.Call<int>([] { return StepFailed; }), 1);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // The directory must still be there and not have been replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(ProgramFile("password.dat")));
}

TEST_F(DialogsTest, CancellingTheNewPasswordDialogLeavesEverythingAndTheStepFailed) {
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    // The right old password and half of the new one are filled in, so Escape has entries to throw
    // away.
    driver.SetText(405, kPassword);
    driver.SetText(402, "other");
    driver.PressKey(Qt::Key_Escape);
    ASSERT_TRUE(driver.WaitForNoModal());
    // Cancel counts as a failed step, the same as a refused entry, so a step that depended on the
    // new password does not go on.
    EXPECT_EQ(driver.Call<int>([] { return StepFailed; }), 1);
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf(kPassword));
}

// vigprof of the build with its input on standard input: what it prints.
std::string RunVigprof(const std::string& arguments, const std::string& input = "") {
  // printf with '%s' hands the input on as it is, so percent signs and backslashes in it mean
  // nothing. The input stands in single quotes and may not contain one. The arguments go in as
  // given, so callers quote their own paths.
  std::string command = "printf '%s' '" + input + "' | '" + std::string(VIGILOR_PROGRAM_DIR) + "/vigprof' " +
                        arguments + " 2>&1";
  std::string output;
  // If the pipe cannot be opened the result is empty. The exit status is not kept; error output is
  // mixed into the text, so callers judge by what was printed and failures can show the message.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

// The challenge shown is the one vigprof gives for the same input.
std::string VigprofChallenge(const std::string& directory, const std::string& password, const std::string& input) {
  // The password goes in as a line on standard input, the challenge input as an argument. The line
  // ends are then taken off so that the result can be compared with the dialog's field.
  std::string output = RunVigprof("challenge --dir '" + directory + "' '" + input + "'", password + "\n");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST_F(DialogsTest, DetermineShowsTheChallengeOnlyForTheAdministrator) {
  // Worked out by the other program before the dialog opens, so the expected value does not come
  // from the code under test.
  const std::string expected = VigprofChallenge(programDir_, kPassword, "2024/03/07");
  // A challenge has eight characters. An error message in its place would have another length and
  // stop the test here.
  ASSERT_EQ(expected.size(), 8u);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_D, gui::kControl);
    ModalState dialog = WaitForTemplate(driver, "DETPASSDLG");
    EXPECT_EQ(dialog.caption, "Determine password");
    EXPECT_EQ(dialog.Text(102), TodaysChallengeInput());
    EXPECT_EQ(dialog.Text(105), "Challenge password:");
    // the input is last in the tab order although it stands at the top
    EXPECT_EQ(dialog.controls.back().id, 102);
    driver.SetText(102, "  ");
    driver.PressButton(107);
    ExpectError(driver, "An input string needs to be specified");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 102; }));
    // The blanks round the date must be dropped, since the expected challenge was made from
    // "2024/03/07" without them.
    driver.SetText(102, " 2024/03/07 ");
    driver.PressButton(107);
    ExpectError(driver, "The password has to be specified.");
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == 104; }));
    driver.SetText(104, "wrong");
    driver.PressButton(107);
    ExpectError(driver, "Invalid password");
    // After a wrong password the challenge field must still be empty, so nothing is given away by
    // the refused attempt.
    EXPECT_EQ(driver.Modal().Text(106), "");
    driver.SetText(104, "SECRET");  // other letter case
    driver.PressButton(107);
    EXPECT_TRUE(driver.WaitFor([&] { return gui::automation::Modal().Text(106) == expected; }));
    // more inputs while it stays open; abc and ABC give one challenge
    driver.SetText(102, "abc");
    driver.PressButton(107);
    // Waits for the old challenge to be replaced; reading at once could return the one for the
    // date.
    ASSERT_TRUE(driver.WaitFor([&] { return gui::automation::Modal().Text(106) != expected; }));
    std::string lower = driver.Modal().Text(106);
    driver.SetText(102, "ABC");
    driver.PressButton(107);
    driver.WaitFor([] { return true; });
    EXPECT_EQ(driver.Modal().Text(106), lower);
    EXPECT_EQ(lower, VigprofChallenge(programDir_, kPassword, "abc"));
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// A password typed with letters outside ASCII reaches the core in the OEM set, so that
// it gives the code the other programs give it.
TEST_F(DialogsTest, APasswordWithAccentsIsTheSameInVigprof) {
  // The two entries differ in the case of their ASCII letters, while é and è are written the same
  // in both. They must be accepted as equal.
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    driver.SetText(405, kPassword);
    driver.TypeText(402, "Café crème");
    driver.TypeText(404, "CAFé CRèME");
    driver.PressButton(407);
    ExpectInformation(driver,
                      "New password was saved and will be used in all the master profiles created from now on.");
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // In code page 437 é is 0x82 and è is 0x8A. The file must hold the code for these bytes and not
  // for their UTF-8 or Windows spellings.
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf("CAF\x82 CR\x8AME"));
  EXPECT_EQ(VigprofChallenge(programDir_, "café crème", "abc").size(), 8u) << "vigprof takes the same password";
}

// A password that another administrator set with a letter the Windows set lacks (Σ, typed
// in GUARDD or ADMIN) is typed here too, and the profile saves; "€", which no profile
// password can hold, is refused with a beep.
TEST_F(DialogsTest, APasswordWithAGreekLetterOfAnotherAdministratorSavesHere) {
  // 0xE4 is Σ in code page 437. The literal is split because the e that follows is a hex digit and
  // would be read into the escape.
  SetPassword("\xE4" "ecret");
  const std::string path = WriteProfile("g.prf", {"AD_MASTER.1"});
  int beeps = 0;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    WaitForTemplate(driver, "MASTERDLG");
    driver.TypeText(320, "x");
    driver.PressButton(321);
    WaitForTemplate(driver, "PASSWRDDLG");
    beeps = driver.Beeps();
    // The refused € leaves "Σecret" in the field, which is the whole password, so the Save goes
    // through only if the one character was dropped and the other kept.
    driver.TypeText(701, "€Σecret");
    beeps = driver.Beeps() - beeps;
    driver.PressButton(703);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(Records(path)["LAN_MSG_CMD"], "x");
}

// With the installation password still in password.dat the dialog does not judge what was typed as
// the password. It asks for a new one, and once that is stored it goes on with the challenge for
// the input already entered.
TEST_F(DialogsTest, DetermineWithTheInstallationPasswordSetsUpAPasswordFirst) {
  SetPassword(test::kInstallationPassword);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_D, gui::kControl);
    WaitForTemplate(driver, "DETPASSDLG");
    driver.SetText(102, "abc");
    driver.SetText(104, "whatever");
    driver.PressButton(107);
    ExpectInformation(driver, "A new password has to be specified.");
    WaitForTemplate(driver, "NEWPASSDLG");
    driver.SetText(405, test::kMasterOldPassword);
    driver.SetText(402, "mine");
    driver.SetText(404, "mine");
    driver.PressButton(407);
    ExpectInformation(driver,
                      "New password was saved and will be used in all the master profiles created from now on.");
    ModalState dialog = WaitForTemplate(driver, "DETPASSDLG");
    // The eight characters appear without another press of 107: the button's work carries on after
    // the new password dialog has closed.
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Text(106).size() == 8; }));
    // "whatever" was not the password, so it must not be left in the field.
    EXPECT_EQ(driver.Modal().Text(104), "");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(temp_.Read("program/password.dat"), CodeOf("mine"));
}

// The three administrators share their files: what GUARDW saves the others read by their
// rules, and what they write GUARDW opens by its own.
TEST_F(DialogsTest, ProfilesPassBetweenTheAdministrators) {
  const std::string ours = temp_.Path("ours.prf");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, ours);
    WaitForTemplate(driver, "NEWTYPEDLG");
    // Selects the user profile by its radio button, so that OK opens USERDLG with the boxes in the
    // third state.
    driver.PressButton(502);
    driver.PressButton(503);
    WaitForTemplate(driver, "USERDLG");
    driver.PressButton(802);  // third state -> clear -> checked
    driver.PressButton(802);
    // One press from the third state clears the box, so this setting is written as 0, while box
    // 804 is not touched and must be reported as unset.
    driver.PressButton(803);  // -> clear
    driver.SetText(820, "net send admin");
    SaveWithPassword(driver, 821);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  for (const char* who : {"guardd", "admin"}) {
    SCOPED_TRACE(who);
    // Asks the other program to read the file by each administrator's rules in turn. The lines are
    // searched for one by one, so other output does not matter.
    std::string shown = RunVigprof(std::string("show --as ") + who + " '" + ours + "'");
    EXPECT_NE(shown.find("kind=user\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AD_ALLOW_DISINFECTION=1\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AD_ALLOW_ERASING=0\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("AD_ALLOW_IGNORE=unset\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("LAN_MSG_CMD=net send admin\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("stamp=valid"), std::string::npos) << shown;
  }

  // Points vigprof to the directory with the password.dat that SetUp wrote, so that kPassword is
  // valid there too.
  const std::string dir = " --dir '" + programDir_ + "' ";
  const std::string fromGuardD = temp_.Path("guardd.prf");
  const std::string fromAdmin = temp_.Path("admin.prf");
  ASSERT_NE(RunVigprof("write --as guardd --user --set AD_ALLOW_STOP=1 --set AD_ALLOW_IGNORE=0" + dir + "'" +
                           fromGuardD + "'",
                       std::string(kPassword) + "\n")
                .find("Current settings saved."),
            std::string::npos);
  // This writer's message is searched for without a full stop, unlike the one above.
  ASSERT_NE(RunVigprof("write --as admin --master --set AD_ALLOW_STOP=0 --command 'call help'" + dir + "'" +
                           fromAdmin + "'",
                       std::string(kPassword) + "\n")
                .find("Current settings saved"),
            std::string::npos);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, fromGuardD);
    ModalState user = WaitForTemplate(driver, "USERDLG");
    // The two settings given to the writer stand at their indexes in kKeys; the ten it was not
    // given must read as unset.
    std::vector<int> expected(12, 2);
    expected[2] = 0;  // AD_ALLOW_IGNORE
    expected[3] = 1;  // AD_ALLOW_STOP
    EXPECT_EQ(Boxes(user, 800), expected);
    EXPECT_EQ(user.Text(820), "") << "GUARDD's empty command";
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    OpenName(driver, fromAdmin);
    ModalState master = WaitForTemplate(driver, "MASTERDLG");
    // A copy of the defaults with one entry changed: index 3 is AD_ALLOW_STOP, which was written
    // as 0.
    std::vector<int> defaults(std::begin(kMasterDefaults), std::end(kMasterDefaults));
    defaults[3] = 0;
    EXPECT_EQ(Boxes(master, 300), defaults);
    EXPECT_EQ(master.Text(320), "call help");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// Every text of a dialog fits its control at the template's sizes, and no two controls
// overlap (group boxes hold theirs).
void ExpectLaidOut(Driver& driver) {
  // The dialog to be checked must already be on top. The state is read once, so texts, sizes and
  // positions all belong to the same moment.
  ModalState dialog = driver.Modal();
  SCOPED_TRACE(dialog.templateName);
  QRect client(QPoint(0, 0), dialog.client);
  // Gives one pair for each control in the order of dialog.controls, so that room[i] below belongs
  // to controls[i]. The font and the style are asked inside driver.Call, like other parts of the
  // running program.
  auto room = driver.Call<std::vector<std::pair<int, int>>>([&] {
    QFontMetrics metrics(gui::DialogFont());
    int indicator = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    QApplication::style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    std::vector<std::pair<int, int>> needs;  // text width wanted, width there
    for (const auto& control : dialog.controls) {
      // The & marks the underlined letter and takes no room: "&Save..." is measured as "Save...".
      QString text = QString::fromStdString(control.text).remove('&');
      int wanted = metrics.horizontalAdvance(text);
      // A check box or radio button needs its mark and the gap beside it as well as its text.
      if (control.kind == "check" || control.kind == "radio") wanted += indicator;
      if (control.kind == "button" || control.kind == "group") wanted += 8;
      // An edit gets 0 as the width wanted, because its text can scroll and may be longer than the
      // field.
      needs.emplace_back(control.kind == "edit" ? 0 : wanted, control.geometry.width());
    }
    return needs;
  });
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const auto& control = dialog.controls[i];
    EXPECT_TRUE(client.contains(control.geometry)) << control.id << " leaves the dialog";
    EXPECT_LE(room[i].first, room[i].second) << control.id << " \"" << control.text << "\" is cut";
    // Starting behind i compares each pair once and keeps a control from being compared with
    // itself.
    for (std::size_t j = i + 1; j < dialog.controls.size(); ++j) {
      const auto& other = dialog.controls[j];
      if (control.kind == "group" || other.kind == "group") continue;
      EXPECT_FALSE(control.geometry.intersects(other.geometry)) << control.id << " overlaps " << other.id;
    }
  }
}

// Opens each of the seven templates in one run and measures it there. The password dialog can be
// reached only through a Save, so its Cancel is followed by an error box that has to be answered
// before the next dialog.
TEST_F(DialogsTest, EveryDialogsTextsFitAndNothingOverlaps) {
  const std::string user = WriteProfile("fit.prf", {"AD_MASTER.0"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_O, gui::kControl);
    WaitForTemplate(driver, "OPENDLG");
    ExpectLaidOut(driver);
    OpenName(driver, temp_.Path("fit-new.prf"));
    WaitForTemplate(driver, "NEWTYPEDLG");
    ExpectLaidOut(driver);
    driver.PressButton(503);
    WaitForTemplate(driver, "MASTERDLG");
    ExpectLaidOut(driver);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    OpenName(driver, user);
    WaitForTemplate(driver, "USERDLG");
    ExpectLaidOut(driver);
    driver.PressButton(821);
    WaitForTemplate(driver, "PASSWRDDLG");
    ExpectLaidOut(driver);
    driver.PressButton(win::IDCANCEL);
    ExpectError(driver, "Current settings could not be saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    ExpectLaidOut(driver);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_D, gui::kControl);
    WaitForTemplate(driver, "DETPASSDLG");
    driver.SetText(104, kPassword);
    driver.PressButton(107);
    // Waits for the challenge, so that the field is laid out with its text and not while it is
    // empty.
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Text(106).size() == 8; }));
    ExpectLaidOut(driver);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// The profile dialogs stand up and to the left of the open dialog: with the main window in
// the corner of the screen they are moved onto it whole, as the old platform did.
TEST_F(DialogsTest, ADialogPlacedPastTheScreensEdgeIsMovedOntoIt) {
  const std::string user = WriteProfile("corner.prf", {"AD_MASTER.0"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    // Moves the main window and returns the area the screen leaves for windows, in one call. The
    // cast picks the main window out of all top-level widgets.
    QRect screen = driver.Call<QRect>([] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = dynamic_cast<gui::MainWindow*>(window)) main->move(0, 0);
      }
      return QApplication::primaryScreen()->availableGeometry();
    });
    // The move may take effect later, so it is waited for; a dialog placed by the old position
    // would prove nothing.
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().frame.topLeft() == QPoint(0, 0); }));
    OpenName(driver, user);
    ModalState dialog = WaitForTemplate(driver, "USERDLG");
    // Uses the frame and not the client area, so the title bar has to be on the screen too.
    EXPECT_TRUE(screen.contains(dialog.frame)) << dialog.frame.x() << "," << dialog.frame.y();
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
}

// As in Windows, a button's underlined letter alone presses it while the focus is not in an
// edit; in an edit it is only a letter.
TEST_F(DialogsTest, AButtonsLetterAlonePressesItOutsideAnEdit) {
  const std::string user = WriteProfile("letters.prf", {"AD_MASTER.0"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, temp_.Path("letters-new.prf"));
    // The focus is on a radio button, which is the condition for the single letter to work.
    ASSERT_EQ(WaitForTemplate(driver, "NEWTYPEDLG").focused, 501);
    driver.PressKey(Qt::Key_C);
    EXPECT_TRUE(driver.WaitForNoModal()) << "C is Cancel: the open dialog ends too";
    driver.PressKey(Qt::Key_O, gui::kControl);
    WaitForTemplate(driver, "OPENDLG");
    driver.PressKey(Qt::Key_C);
    // The condition is false on purpose: it lets the time run out, so that a dialog wrongly closed
    // by the letter has the chance to disappear before the check.
    driver.WaitFor([] { return false; }, 200);
    EXPECT_EQ(driver.Modal().templateName, "OPENDLG");
    // Replaces the letter c that the key press above put into the field.
    driver.SetText(601, user);
    driver.PressButton(603);
    // The focus starts on the first check box, not on the command edit, so S presses Save and
    // later C presses Cancel.
    ASSERT_EQ(WaitForTemplate(driver, "USERDLG").focused, 802);
    driver.PressKey(Qt::Key_S);
    EXPECT_EQ(WaitForTemplate(driver, "PASSWRDDLG").caption, "Password");
    driver.PressKey(Qt::Key_Escape);
    ExpectError(driver, "Current settings could not be saved.");
    driver.PressKey(Qt::Key_C);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// F1 and Help in each dialog give its own help context.
TEST_F(DialogsTest, EveryDialogHasItsHelp) {
  const std::string path = WriteProfile("h.prf", {"AD_MASTER.0"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    // the Help button, and F1 anywhere in the dialog
    auto expectHelp = [&](int button, int topic) {
      driver.PressButton(button);
      EXPECT_TRUE(WaitForHelpTopic(driver, topic)) << topic;
      // The help is closed between the two ways of asking, or the topic left by the button would
      // satisfy the check for F1.
      driver.CallVoid(gui::QuitHelp);
      driver.PressKey(Qt::Key_F1);
      EXPECT_TRUE(WaitForHelpTopic(driver, topic)) << "F1 " << topic;
      driver.CallVoid(gui::QuitHelp);
    };
    driver.PressKey(Qt::Key_O, gui::kControl);
    WaitForTemplate(driver, "OPENDLG");
    expectHelp(605, 1002);
    // The name is new, so the type dialog comes up; it is cancelled, and the check at the end
    // makes sure that no file was created.
    OpenName(driver, temp_.Path("brand.prf"));
    WaitForTemplate(driver, "NEWTYPEDLG");
    expectHelp(505, 1004);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal()) << "cancelling the kind closes the open dialog too";
    OpenName(driver, path);
    WaitForTemplate(driver, "USERDLG");
    expectHelp(822, 1001);
    driver.PressButton(821);
    WaitForTemplate(driver, "PASSWRDDLG");
    expectHelp(705, 1007);
    driver.PressButton(win::IDCANCEL);
    ExpectError(driver, "Current settings could not be saved.");
    // The password dialog had set a context of its own, 1007. Closing it must bring back 1001, or
    // F1 in the profile dialog would show the wrong topic.
    EXPECT_EQ(driver.Call<win::DWORD>([] { return CurrentHelpContext; }), 1001u) << "the profile dialog's again";
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_N, gui::kControl);
    WaitForTemplate(driver, "NEWPASSDLG");
    expectHelp(409, 1005);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_D, gui::kControl);
    WaitForTemplate(driver, "DETPASSDLG");
    expectHelp(109, 1006);
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_FALSE(std::filesystem::exists(temp_.Path("brand.prf")));
}

}  // namespace
// A profile that another program saved since it was opened: the question comes first, with
// the message caption and the question icon; No keeps the dialog and the other program's
// profile, Yes goes on to the password and overwrites it.
TEST_F(DialogsTest, SavingOverAnotherProgramsSaveAsksFirst) {
  const std::string path = WriteProfile("c.prf", {"AD_MASTER.1"});
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    OpenName(driver, path);
    WaitForTemplate(driver, "MASTERDLG");
    // Writes and seals the file again while the dialog is open, which stands for the other
    // program's Save. Its command is one that the dialog has not seen.
    driver.CallVoid([&] { WriteProfile("c.prf", {"AD_MASTER.1", "LAN_MSG_CMD.OTHER"}); });
    driver.PressButton(321);
    ModalState question = driver.WaitForMessageBox();
    EXPECT_EQ(question.text,
              "The profile has been changed and saved by another program since you opened it. Overwrite those "
              "changes?");
    EXPECT_EQ(question.caption, kMessageCaption);
    EXPECT_EQ(question.icon, gui::BoxIcon::Question);
    driver.AnswerMessageBoxWith(gui::BoxButton::No);
    EXPECT_EQ(WaitForTemplate(driver, "MASTERDLG").templateName, "MASTERDLG");
    // No must have left the other program's record alone.
    EXPECT_EQ(Records(path)["LAN_MSG_CMD"], "OTHER");
    // The answer was not remembered: the second attempt has to ask the same question again.
    driver.PressButton(321);
    ExpectBox(driver, question.text, kMessageCaption, gui::BoxIcon::Question);  // Yes, the default
    ASSERT_EQ(WaitForTemplate(driver, "PASSWRDDLG").caption, "Password");
    driver.TypeText(701, kPassword);
    driver.PressButton(703);
    ExpectInformation(driver, "Current settings saved.");
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
  });
  // The dialog's command was empty when the profile was opened, and after Yes it replaces "OTHER".
  EXPECT_EQ(Records(path)["LAN_MSG_CMD"], "");
  EXPECT_EQ(CheckStamp(path), kStampDone);
}

}  // namespace guardw_test
