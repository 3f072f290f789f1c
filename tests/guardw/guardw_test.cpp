// GUARDW's application and main window, driven on the offscreen platform.
#include <unistd.h>

#include <sstream>

#include <Qt>

#include <QApplication>
#include <QMenuBar>

#include "guardw/main_window.h"
#include "guardw/program_state.h"
#include "platform/gui/main_window.h"
#include "platform/win/handles.h"
#include "tests/guardw/guardw_fixture.h"

namespace guardw_test {
namespace {

using gui::Driver;
using gui::kControl;
using gui::kShift;
using gui::automation::ModalState;

// WaitForModal takes this caption to tell the product box from the message boxes that can lie over
// it or come before it.
constexpr char kProductCaption[] = "Product information";
constexpr char kMainCaption[] = "Vigilor Administrator";

// The main window's MenuHelpMode, read on the loop's thread.
int MenuHelpModeNow(Driver& driver) {
  // -1 stands for a main window that is not a TMainWindow or is not there. A test that expects 0
  // then fails on the number instead of reading through a null pointer.
  return driver.Call<int>([] {
    auto* main = dynamic_cast<TMainWindow*>(win::TApplication::Current()->MainWindow);
    return main ? main->MenuHelpMode : -1;
  });
}

// What a command shows: a help topic, the product information box, a dialog of this
// template, or nothing.
enum class Effect { Help, ProductBox, Dialog, Nothing, Exit };

// The effect decides which of the other members count: topic is read for Help, templateName for
// Dialog. The defaults let a case such as {Effect::ProductBox} leave them out, while a dialog case
// must write a 0 for the topic to reach the template name.
struct Expected {
  Effect effect;
  int topic = 0;
  const char* templateName = "";
};

// Waits for what the command shows and puts the program back where it was.
void ExpectEffect(Driver& driver, const Expected& expected, const std::string& what) {
  // The tables send many cases through the same checks below, so a failure line alone would not
  // tell which key or menu item was at fault. The trace adds it to each failure reported in this
  // function.
  SCOPED_TRACE(what);
  switch (expected.effect) {
    case Effect::Help:
      EXPECT_TRUE(WaitForHelpTopic(driver, expected.topic)) << "help topic " << expected.topic;
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None);
      driver.CallVoid(gui::QuitHelp);
      break;
    case Effect::ProductBox:
      EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
      driver.PressButton(win::IDOK);
      EXPECT_TRUE(driver.WaitForNoModal());
      break;
    case Effect::Dialog:
      // A dialog is recognised by the name of its template, not by its caption. It is left with
      // Cancel, so the case checks that the command opens the dialog and does not carry out what
      // the dialog is for.
      EXPECT_TRUE(driver.WaitFor([&] { return gui::automation::Modal().templateName == expected.templateName; }));
      driver.PressButton(win::IDCANCEL);
      EXPECT_TRUE(driver.WaitForNoModal());
      break;
    case Effect::Nothing:
      // Keys are taken in order: once General help shows, the command before it is done.
      driver.PressKey(Qt::Key_G, kControl);
      // Nothing happening cannot be waited for, so topic 1018, which Ctrl+G opens, marks the point
      // where the tested key has been dealt with. A box brought up by that key would then show in
      // the check for a modal window.
      EXPECT_TRUE(WaitForHelpTopic(driver, 1018));
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None);
      driver.CallVoid(gui::QuitHelp);
      break;
    case Effect::Exit:
      // This is the one effect that is not undone: the main window is gone afterwards. An Exit
      // case must therefore be the last one of its Run.
      EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().exists; }));
      break;
  }
}

TEST_F(GuardWTest, MainWindowHasItsTitlePlaceSizeIconAndMenu) {
  int status = Run([](Driver& driver) {
    // An ASSERT that fails returns from the function it stands in, which here is the script and
    // not the test. Run still gets to close the instance and return, and the test goes on after
    // it.
    ASSERT_TRUE(WaitForMainWindow(driver));
    gui::automation::MainWindowState main = driver.Main();
    EXPECT_EQ(main.title, "Vigilor Administrator");
    // QRect takes left, top, width and height, so the window starts at 60, 60 and is 350 wide and
    // 200 high. The last two numbers are not its right and bottom edges.
    EXPECT_EQ(main.frame, QRect(60, 60, 350, 200));
    EXPECT_TRUE(main.hasIcon);
    struct Item {
      int command;
      const char* text;
    };
    // Popups and items are compared in order. Command 0 with an empty text stands for the
    // separator: the loop expects item.separator to be true just where the command is 0. The tab
    // in a text divides the label from the name of its key, and both halves are part of the
    // comparison.
    const std::vector<std::pair<std::string, std::vector<Item>>> expected = {
        {"&File", {{901, "&Open...\tCtrl+O"}, {24340, "E&xit\tF3"}}},
        {"&Password", {{903, "&New...\tCtrl+N"}, {904, "&Determine...\tCtrl+D"}}},
        {"&Help",
         {{905, "Help &index...\tCtrl+I"},
          {906, "&General help...\tCtrl+G"},
          {907, "&Administrator's guide...\tCtrl+A"},
          {908, "&Using help...\tCtrl+U"},
          {909, "&Keys help...\tCtrl+K"},
          {0, ""},
          {910, "&Product information...\tCtrl+P"}}},
    };
    // The sizes are asserted, not just expected, because the loops index main.menu and its items
    // by the expected counts. A shorter menu would otherwise be read past its end.
    ASSERT_EQ(main.menu.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
      EXPECT_EQ(main.menu[p].title, expected[p].first);
      ASSERT_EQ(main.menu[p].items.size(), expected[p].second.size());
      for (std::size_t i = 0; i < expected[p].second.size(); ++i) {
        const auto& item = main.menu[p].items[i];
        EXPECT_EQ(item.command, expected[p].second[i].command);
        EXPECT_EQ(item.text, expected[p].second[i].text);
        EXPECT_EQ(item.separator, expected[p].second[i].command == 0);
        EXPECT_TRUE(item.enabled);
        EXPECT_FALSE(item.checked);
      }
    }
    driver.PressKey(Qt::Key_F3);
    ExpectEffect(driver, {Effect::Exit}, "F3");
  });
  // The status is looked at in runs whose script ends the program with one of its own exit keys.
  // Scripts that leave the main window open ignore what Run returns.
  EXPECT_EQ(status, 0);
}

struct KeyCase {
  int key;
  int modifiers;
  Expected expected;
};

// Each letter is tried with Ctrl and with Ctrl+Shift, and both must give the same command. The
// first Run takes the whole table in one go, which works because ExpectEffect closes what a case
// opened before the next key is pressed.
TEST_F(GuardWTest, EveryAcceleratorGivesItsCommand) {
  const Expected help1018{Effect::Help, 1018};
  const KeyCase cases[] = {
      {Qt::Key_F1, 0, {Effect::Help, gui::kHelpIndex}},
      {Qt::Key_I, kControl, {Effect::Help, gui::kHelpIndex}},
      {Qt::Key_I, kControl | kShift, {Effect::Help, gui::kHelpIndex}},
      {Qt::Key_G, kControl, help1018},
      {Qt::Key_G, kControl | kShift, help1018},
      {Qt::Key_A, kControl, {Effect::Help, 1020}},
      {Qt::Key_A, kControl | kShift, {Effect::Help, 1020}},
      {Qt::Key_U, kControl, {Effect::Help, gui::kHelpOnHelp}},
      {Qt::Key_U, kControl | kShift, {Effect::Help, gui::kHelpOnHelp}},
      {Qt::Key_K, kControl, {Effect::Help, 1019}},
      {Qt::Key_K, kControl | kShift, {Effect::Help, 1019}},
      {Qt::Key_P, kControl, {Effect::ProductBox}},
      {Qt::Key_P, kControl | kShift, {Effect::ProductBox}},
      {Qt::Key_O, kControl, {Effect::Dialog, 0, "OPENDLG"}},
      {Qt::Key_O, kControl | kShift, {Effect::Dialog, 0, "OPENDLG"}},
      {Qt::Key_N, kControl, {Effect::Dialog, 0, "NEWPASSDLG"}},
      {Qt::Key_N, kControl | kShift, {Effect::Dialog, 0, "NEWPASSDLG"}},
      {Qt::Key_D, kControl, {Effect::Dialog, 0, "DETPASSDLG"}},
      {Qt::Key_D, kControl | kShift, {Effect::Dialog, 0, "DETPASSDLG"}},
      {Qt::Key_P, kControl | gui::kAlt, {Effect::Nothing}},  // not in the table
  };
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    for (const KeyCase& c : cases) {
      driver.PressKey(c.key, c.modifiers);
      // The trace shows Qt's key numbers: Key_G is 71, the code of the letter, while a key without
      // a character such as F1 gives a large number, 16777264.
      ExpectEffect(driver, c.expected, "key " + std::to_string(c.key) + " modifiers " + std::to_string(c.modifiers));
    }
  });
  // The three ways out each end the program with status 0.
  for (auto [key, modifiers] : {std::pair{Qt::Key_X, kControl}, {Qt::Key_X, kControl | kShift}, {Qt::Key_F4, gui::kAlt}}) {
    // Each of these keys ends the program, so each needs a Run of its own. SetUp is called once
    // for a test, so the three runs share one program directory.
    int status = Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      driver.PressKey(key, modifiers);
      ExpectEffect(driver, {Effect::Exit}, "exit key " + std::to_string(key));
    });
    EXPECT_EQ(status, 0);
  }
}

// F10 highlights the menu bar's first item, as in Windows; a second F10 ends that, and
// from the highlighted bar Down opens the popup.
TEST_F(GuardWTest, F10HighlightsTheMenuBar) {
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    EXPECT_EQ(driver.Main().barItem, "");
    driver.PressKey(Qt::Key_F10);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().barItem == "&File"; }));
    // Highlighting the bar and opening a popup are separate states: barItem names the highlighted
    // entry and is empty when there is none, while menuOpen must stay false until Down is pressed.
    EXPECT_FALSE(driver.Main().menuOpen);
    driver.PressKey(Qt::Key_F10);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().barItem.empty(); }));
    driver.PressKey(Qt::Key_F10);
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().barItem == "&File"; }));
    driver.PressKey(Qt::Key_Right);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().barItem == "&Password"; }));
    driver.PressKey(Qt::Key_Down);
    // Right has moved the highlight from File to Password without opening anything. Down must open
    // that popup with its first item, New, highlighted, so the command here belongs to Password
    // and not to File.
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == cmNewPassword; }));
    driver.PressKey(Qt::Key_Escape);
  });
}

TEST_F(GuardWTest, MenuItemsRunTheirCommands) {
  // Exit stands last because the program is gone after it. The other commands leave the main
  // window open, so the cases before it can share one Run.
  const std::pair<int, Expected> cases[] = {
      {905, {Effect::Help, gui::kHelpIndex}}, {906, {Effect::Help, 1018}},
      {907, {Effect::Help, 1020}},           {908, {Effect::Help, gui::kHelpOnHelp}},
      {909, {Effect::Help, 1019}},           {910, {Effect::ProductBox}},
      {901, {Effect::Dialog, 0, "OPENDLG"}}, {903, {Effect::Dialog, 0, "NEWPASSDLG"}},
      {904, {Effect::Dialog, 0, "DETPASSDLG"}}, {24340, {Effect::Exit}},
  };
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    for (const auto& [command, expected] : cases) {
      ASSERT_TRUE(driver.OpenMenu(command));
      // Return chooses whatever item is highlighted at that moment. Waiting for the wanted command
      // first makes sure that the effect checked afterwards is that of this item and not of a
      // neighbour.
      ASSERT_TRUE(driver.WaitFor([command] { return gui::automation::Main().highlighted == command; }));
      driver.PressKey(Qt::Key_Return);
      ExpectEffect(driver, expected, "menu item " + std::to_string(command));
    }
  });
}

TEST_F(GuardWTest, F1OnAHighlightedMenuItemGivesItsHelpInsteadOfTheCommand) {
  // The second number is the help topic of the menu item itself, running from 1008 to 1017 in menu
  // order. It differs from what the command shows: General help, 906, opens topic 1018 when chosen
  // but 1013 under F1. The topic number alone thus tells whether F1 gave help or ran the command.
  const std::pair<int, int> contexts[] = {{901, 1008}, {24340, 1009}, {903, 1010}, {904, 1011}, {905, 1012},
                                          {906, 1013}, {907, 1014},   {908, 1015}, {909, 1016}, {910, 1017}};
  int status = Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    for (const auto& [command, context] : contexts) {
      ASSERT_TRUE(driver.OpenMenu(command));
      ASSERT_TRUE(driver.WaitFor([command = command] { return gui::automation::Main().highlighted == command; }));
      driver.PressKey(Qt::Key_F1);
      EXPECT_TRUE(WaitForHelpTopic(driver, context)) << "menu item " << command;
      // F1 must also end the menu, as a choice would. Exit is the second pair in the table, so if
      // its command ran, the later items would have no main window left to open a menu in.
      EXPECT_FALSE(driver.Main().menuOpen);
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None) << "menu item " << command;
      EXPECT_TRUE(driver.Main().exists) << "Exit must not run";
      driver.CallVoid(gui::QuitHelp);
    }
    // The help mode ended with the help: the next command is carried out.
    driver.PressKey(Qt::Key_P, kControl);
    EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_F3);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(GuardWTest, F1OverDetermineOpensItsHelpAndTheNextCtrlDIsTheCommandAgain) {
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(driver.OpenMenu(904));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 904; }));
    driver.PressKey(Qt::Key_F1);
    ASSERT_TRUE(WaitForHelpTopic(driver, 1011));
    // The mode is read while the topic is still on the screen, before QuitHelp. It must go back to
    // 0 once the help has been given and not wait for the help window to be closed, since Ctrl+D
    // can be pressed with that window open.
    EXPECT_EQ(MenuHelpModeNow(driver), 0) << "the help mode ends with the help";
    driver.CallVoid(gui::QuitHelp);
    // Ctrl+D is the command again, not help: the dialog opens and the help mode stays off.
    driver.PressKey(Qt::Key_D, kControl);
    ExpectEffect(driver, {Effect::Dialog, 0, "DETPASSDLG"}, "Ctrl+D after help");
    EXPECT_FALSE(driver.Help().open);
    EXPECT_EQ(MenuHelpModeNow(driver), 0);
  });
}

// F1 that brings up a box while it is down: its release goes to a window the box blocks,
// and Qt drops it. Afterwards F1 must not count as down: a key in an open menu is only
// that key.
TEST_F(GuardWTest, F1ThatBringsUpABoxDoesNotStayDown) {
  // boxText is compared as the beginning of the message, so the text that follows "Cannot open the
  // help file" is left open. pressedIn is the caption of the window that had the keyboard when F1
  // went down: the product box in one case, the main window with its open menu in the other.
  struct Case {
    const char* name;
    bool withoutHelpFile;
    std::string pressedIn;  // the window whose release is lost
    std::string boxText;
  } cases[] = {
      {"F1 in the product box", false, kProductCaption, kNoHelp},
      {"F1 on a menu item without the help file", true, kMainCaption, "Cannot open the help file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file stays away for the rest of the test, because the runs share the directory that
    // SetUp filled. The case that needs it gone is therefore the last one.
    if (c.withoutHelpFile) RemoveProgramFile("guardw.hlp");
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      if (c.withoutHelpFile) {
        ASSERT_TRUE(driver.OpenMenu(910));
        ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 910; }));
      } else {
        driver.PressKey(Qt::Key_P, kControl);
        ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
      }
      // F1 is held and not pressed, so the message box comes up while the key is still down. A
      // complete press would include the release and could not show the state this test is about.
      driver.HoldKey(Qt::Key_F1);
      ModalState box = driver.WaitForMessageBox();
      ASSERT_EQ(box.text.substr(0, c.boxText.size()), c.boxText);
      // The release goes to the window F1 went down in, and it must be sent before the box is
      // answered: only while the box is up is that window blocked and the release lost.
      EXPECT_TRUE(driver.WindowSystemKey(c.pressedIn, false, Qt::Key_F1));
      driver.AnswerMessageBox();
      // In this case the message box lay over the product box, which has to be closed as well
      // before a menu can be opened. In the menu case the message box was the only one.
      if (!c.withoutHelpFile) {
        ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
        driver.PressButton(win::IDOK);
      }
      ASSERT_TRUE(driver.WaitForNoModal());
      ASSERT_TRUE(driver.OpenMenu(904));
      ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 904; }));
      // The highlight must simply move from 904 to 903, the item above it. If F1 still counted as
      // down, this key could be taken for a request for help; the checks that follow look for its
      // traces: the help mode, a closed menu, a help window or a box.
      driver.PressKey(Qt::Key_Up);
      ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 903; }));
      EXPECT_EQ(MenuHelpModeNow(driver), 0);
      EXPECT_TRUE(driver.Main().menuOpen);
      EXPECT_FALSE(driver.Help().open);
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None);
    });
  }
}

// F1 may still be down when the menu chooses the item: the menu has ended then, and the
// next command is carried out.
TEST_F(GuardWTest, F1HeldWhileTheMenuChoosesLeavesNoHelpModeBehind) {
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(driver.OpenMenu(904));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 904; }));
    // The topic must come while the key is still down; F1 is released only after it has shown.
    // Ctrl+P then has to open the product box, which it would not do if the held key had left the
    // help mode on for the next command.
    driver.HoldKey(Qt::Key_F1);
    ASSERT_TRUE(WaitForHelpTopic(driver, 1011));
    driver.ReleaseKey(Qt::Key_F1);
    driver.CallVoid(gui::QuitHelp);
    driver.PressKey(Qt::Key_P, kControl);
    EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    EXPECT_FALSE(driver.Help().open);
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// Alt alone highlights the menu bar without opening a popup: no menu waits for a choice
// there, so F1 is the window's accelerator, the help index, and no help mode is left.
TEST_F(GuardWTest, F1WithOnlyTheMenuBarHighlightedOpensTheHelpIndex) {
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_Alt, gui::kAlt);
    ASSERT_TRUE(driver.WaitFor([] {
      // Qt's menu bar is asked directly: activeAction is not null as soon as an entry is
      // highlighted, even with no popup open. The search goes through the top level widgets
      // because the main window is one of them; until it finds a highlighted bar with no menu
      // open, it returns false and the wait goes on.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<gui::MainWindow*>(widget);
        if (main && main->menuBar()->activeAction()) return !gui::automation::Main().menuOpen;
      }
      return false;
    }));
    driver.PressKey(Qt::Key_F1);
    EXPECT_TRUE(WaitForHelpTopic(driver, gui::kHelpIndex));
    EXPECT_EQ(MenuHelpModeNow(driver), 0);
    driver.CallVoid(gui::QuitHelp);
    driver.PressKey(Qt::Key_P, kControl);
    EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(GuardWTest, F1InTheProductBoxSaysNoHelp) {
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_P, kControl);
    ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    driver.PressKey(Qt::Key_F1);
    ModalState box = driver.WaitForMessageBox();
    EXPECT_EQ(box.text, kNoHelp);
    EXPECT_EQ(box.caption, kErrorCaption);
    EXPECT_EQ(box.icon, gui::BoxIcon::Exclamation);
    // Two deep means that the message box lies over the product box, which is still open under it.
    EXPECT_EQ(box.depth, 2);
    EXPECT_FALSE(driver.Help().open);
    driver.AnswerMessageBox();
    EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog()) << "the box stays open";
    // The box is closed by a key and not by PressButton, which also shows that the keyboard works
    // in it again after the message box has gone.
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(GuardWTest, F1InADialogGivesTheHelpOfTheDialogThatOpenedLast) {
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_P, kControl);
    ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    // as a dialog of the profile chain would have left it
    driver.CallVoid([] { CurrentHelpContext = 1002; });
    driver.PressKey(Qt::Key_F1);
    EXPECT_TRUE(WaitForHelpTopic(driver, 1002));
    EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog()) << "the box stays open";
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(GuardWTest, F1InAMessageBoxOwnedByADialogIsAnsweredByThatDialog) {
  RemoveProgramFile("prodvw.msg");
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_P, kControl);
    ASSERT_EQ(driver.WaitForMessageBox().text, "Cannot find file PRODVW.MSG.");
    driver.PressKey(Qt::Key_F1);
    // WaitForMessageBox would not do here: the box about the missing file is already a message box
    // and would satisfy it at once. Waiting for the text makes sure that the second box is meant.
    ASSERT_TRUE(driver.WaitFor([] {
      ModalState top = gui::automation::Modal();
      return top.IsMessageBox() && top.text == kNoHelp;
    }));
    ModalState noHelp = driver.Modal();
    // the product box is not shown yet while it opens
    EXPECT_EQ(noHelp.depth, 2) << "on top of the first box";
    EXPECT_EQ(noHelp.icon, gui::BoxIcon::Exclamation);
    driver.AnswerMessageBox();
    // Answering the upper box brings the first one back to the top, still unanswered. It takes a
    // second answer before the product box can finish opening and be shown.
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Modal().text == "Cannot find file PRODVW.MSG."; }));
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// lines may hold fewer entries than the box has statics. The test expects the remaining statics to
// be empty, so an empty list means a blank box.
struct ProductFileCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;  // statics 201 to 210
};

// Counting starts at 1, so Numbered("Line ", 10) is exactly the first ten of Numbered("Line ",
// 12), which the case with too many lines relies on.
std::vector<std::string> Numbered(const char* prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

// The line end is put after the last line too: {"one", "two"} with "\n" gives "one\ntwo\n". A file
// whose last line has no end must be written out by hand.
std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST_F(GuardWTest, ProductBoxShowsTheFirstTenTextLines) {
  std::vector<std::string> twelveAndComments = Numbered("Line ", 12);
  twelveAndComments.insert(twelveAndComments.begin(), "// comment at the top");
  twelveAndComments.insert(twelveAndComments.begin() + 5, "/ comment in between");
  twelveAndComments.push_back("// comment at the end");
  // One read takes at most 255 characters, so these 300 fill one static with 255 and the next with
  // the remaining 45. The line "next" then comes third: the rest of a long line uses up one of the
  // ten places.
  const std::string longLine(300, 'x');
  const ProductFileCase cases[] = {
      {"twelve text and three comment lines", Joined(twelveAndComments), Numbered("Line ", 10)},
      {"comment lines only", Joined({"// one", "/two", "// three"}), {}},
      {"three lines, a last one without a line end", "A\r\n\r\nC", {"A", "", "C"}},
      {"plain line feeds", Joined({"one", "two"}, "\n"), {"one", "two"}},
      {"markup is shown as text", "<b>bold</b> & co\r\n", {"<b>bold</b> & co"}},
      {"a line longer than a read continues in the next", longLine + "\r\nnext\r\n",
       {longLine.substr(0, 255), longLine.substr(255), "next"}},
  };
  for (const ProductFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProgramFile("prodvw.msg", c.contents);
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      driver.PressKey(Qt::Key_P, kControl);
      ModalState box = driver.WaitForModal(kProductCaption);
      ASSERT_TRUE(box.IsDialog());
      EXPECT_EQ(box.Text(win::IDOK), "&OK");
      for (int i = 0; i < kInfoLineCount; ++i) {
        // Past the end of the expected lines the static must be empty. This catches comment lines
        // that slip through and text left in a static that the file does not fill.
        std::string expected = i < static_cast<int>(c.lines.size()) ? c.lines[i] : "";
        EXPECT_EQ(box.Text(kFirstInfoLine + i), expected) << "static " << kFirstInfoLine + i;
      }
      driver.PressButton(win::IDOK);
      EXPECT_TRUE(driver.WaitForNoModal());
    });
  }
}

TEST_F(GuardWTest, MissingProductFileGivesItsMessageAndAnEmptyBox) {
  RemoveProgramFile("prodvw.msg");
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_P, kControl);
    ModalState message = driver.WaitForMessageBox();
    EXPECT_EQ(message.text, "Cannot find file PRODVW.MSG.");
    EXPECT_EQ(message.caption, kErrorCaption);
    EXPECT_EQ(message.icon, gui::BoxIcon::Information);
    // The message comes up while the product box is still opening, so it has to be answered before
    // the box can be waited for. A missing file does not stop the box: it opens with all its lines
    // blank.
    driver.AnswerMessageBox();
    ModalState box = driver.WaitForModal(kProductCaption);
    ASSERT_TRUE(box.IsDialog());
    for (int i = 0; i < kInfoLineCount; ++i) EXPECT_EQ(box.Text(kFirstInfoLine + i), "");
    driver.PressButton(win::IDOK);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(GuardWTest, FilesAreTakenFromTheProgramDirectoryWhateverTheCurrentOne) {
  test::TempDir elsewhere;
  elsewhere.Write("prodvw.msg", "Wrong file\r\n");
  // The decoy has the same topic number as the real file but another title. Waiting for topic 1018
  // would succeed with either, so the file name and the title "General help" are what tell them
  // apart.
  elsewhere.Write("guardw.hlp", "@topic 1018 Wrong file\r\n");
  WriteProgramFile("prodvw.msg", "Right file\r\n");
  std::string before = std::filesystem::current_path().string();
  // GUARDW runs inside the test process, so this changes the directory for both. The old one has
  // to be noted first and restored at the end, because the temporary directory goes away with this
  // test and later tests would be left standing in it.
  ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    // Only the path is compared. It must already be a full one in the program directory, whether
    // or not there is a password.dat.
    EXPECT_EQ(driver.Call<std::string>([] { return PasswordFilePath; }), ProgramFile("password.dat"));
    driver.PressKey(Qt::Key_P, kControl);
    EXPECT_EQ(driver.WaitForModal(kProductCaption).Text(kFirstInfoLine), "Right file");
    driver.PressButton(win::IDOK);
    ASSERT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_G, kControl);
    ASSERT_TRUE(WaitForHelpTopic(driver, 1018));
    EXPECT_EQ(driver.Help().file, ProgramFile("guardw.hlp"));
    EXPECT_EQ(driver.Help().title, "General help");
  });
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(GuardWTest, HelpFileHasRealTopicsForEveryContextAndAnIndex) {
  gui::HelpFile file;
  // The help file is loaded directly, without starting the program. The topics from 1001 to 1020
  // are asserted to exist, which is why the searches further down can use what Find returns
  // without testing it again.
  ASSERT_TRUE(gui::LoadHelpFile(ProgramFile("guardw.hlp"), file));
  EXPECT_FALSE(file.indexText.empty());
  for (int context = 1001; context <= 1020; ++context) {
    const gui::HelpTopic* topic = file.Find(context);
    ASSERT_NE(topic, nullptr) << context;
    EXPECT_FALSE(topic->title.empty()) << context;
    EXPECT_GT(topic->body.size(), 40u) << context;
  }
  // Each dialog's topic says what each of its messages means.
  const std::pair<int, std::vector<const char*>> messages[] = {
      {1001,
       {"Current settings saved.", "Current settings could not be saved.",
        "Settings cannot be saved - please check your harddrive.", "Settings cannot be saved - you are out of memory."}},
      {1002,
       {"A filename has to be specified.", "Full path needs to be specified.", "An invalid filename was specified.",
        "File is not a valid profile.",
        "The profile has been modified and can no longer be used by Vigilor.  Save the profile again to make it "
        "valid."}},
      {1005,
       {"The old password has to be specified.", "A new password has to be specified.",
        "The new password needs to be entered again.", "Cannot find file PASSWORD.DAT.",
        "No password set up in file PASSWORD.DAT.", "Invalid old password.",
        "The entries for the new password do not match.", "Cannot use the installation password as your password.",
        "Settings cannot be saved - please check your harddrive.",
        "New password was saved and will be used in all the master profiles created from now on."}},
      {1006,
       {"An input string needs to be specified", "The password has to be specified.", "Invalid password",
        "A new password has to be specified."}},
      {1007,
       {"A password needs to be specified.", "Invalid password", "Cannot find file PASSWORD.DAT.",
        "No password set up in file PASSWORD.DAT."}},
  };
  for (const auto& [context, texts] : messages) {
    for (const char* text : texts) {
      // The text is looked for between double quotes and character by character, including the two
      // spaces inside one of the messages. A message broken over two lines of the help file would
      // not be found.
      EXPECT_NE(file.Find(context)->body.find(std::string("\"") + text + "\""), std::string::npos)
          << "topic " << context << " lacks " << text;
    }
  }
  // Lines that follow each other make one paragraph: a numbered step must begin one of its
  // own, or the steps run together into one. A link shows its words, or else a bare
  // number; it must name them and lead to a topic there is.
  for (const gui::HelpTopic& topic : file.topics) {
    // A link is a topic number, a space and the words to show: from {1018 General help} the part
    // between the braces is taken, and atoi stops at the space and gives 1018. {1018} alone has no
    // space and fails the first check, even though its topic exists.
    for (std::size_t open = topic.body.find('{'); open != std::string::npos; open = topic.body.find('{', open + 1)) {
      std::size_t close = topic.body.find('}', open);
      ASSERT_NE(close, std::string::npos) << "topic " << topic.number;
      std::string link = topic.body.substr(open + 1, close - open - 1);
      std::size_t space = link.find(' ');
      EXPECT_NE(space, std::string::npos) << "topic " << topic.number << ": link {" << link << "} has no words";
      EXPECT_NE(file.Find(std::atoi(link.c_str())), nullptr) << "topic " << topic.number << ": link {" << link << "}";
    }
    std::istringstream lines(topic.body);
    std::string line, previous;
    for (bool first = true; std::getline(lines, line); first = false, previous = line) {
      // For "12. Save" digits is 2 and the two characters from there are ". ", so the line is a
      // step. It is 0 for ordinary text and npos for an empty line or one of digits only; npos
      // must be ruled out before compare, which throws for a position past the end.
      std::size_t digits = line.find_first_not_of("0123456789");
      bool step = digits > 0 && digits != std::string::npos && line.compare(digits, 2, ". ") == 0;
      if (step && !first) {
        // The line before a step must be empty or hold nothing but blanks and tabs. The first line
        // of a topic is exempt, as nothing stands before it.
        EXPECT_EQ(previous.find_first_not_of(" \t"), std::string::npos)
            << "topic " << topic.number << ": step \"" << line.substr(0, 20) << "\" runs on from the line before";
      }
    }
  }
}

TEST_F(GuardWTest, StoreMessagesAreShownOwnedByTheCurrentDialogAsErrors) {
  // CurrentDialog as a profile dialog leaves it: its own window (here the product box
  // stands in for it), the main window, none yet, or a dialog that has closed since.
  enum class Owner { OpenDialog, MainWindow, None, ClosedDialog };
  for (Owner owner : {Owner::OpenDialog, Owner::MainWindow, Owner::None, Owner::ClosedDialog}) {
    SCOPED_TRACE("owner case " + std::to_string(static_cast<int>(owner)));
    Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      if (owner == Owner::OpenDialog || owner == Owner::ClosedDialog) {
        driver.PressKey(Qt::Key_P, kControl);
        ASSERT_TRUE(driver.WaitForModal(kProductCaption).IsDialog());
        // The handle is taken while the box is open. For the closed case the box is then shut and
        // CurrentDialog keeps the old handle, which no longer leads to a widget.
        driver.CallVoid([] { CurrentDialog = win::HandleOfWidget(QApplication::activeModalWidget()); });
        if (owner == Owner::ClosedDialog) {
          driver.PressButton(win::IDOK);
          ASSERT_TRUE(driver.WaitForNoModal());
        }
      } else if (owner == Owner::MainWindow) {
        driver.CallVoid([] { CurrentDialog = win::TApplication::Current()->MainWindow->HWindow; });
      } else {
        driver.CallVoid([] { CurrentDialog = nullptr; });
      }
      // the window the box must be shown on
      QWidget* expectedOwner = driver.Call<QWidget*>([] {
        win::WindowEntry* entry = win::Lookup(CurrentDialog);
        return entry ? entry->widget.data() : nullptr;
      });
      // This checks the setup, not the program: an owner must be found for an open dialog and for
      // the main window, and none for the other two cases. Without it the comparison of owners
      // below could pass for the wrong reason.
      EXPECT_EQ(expectedOwner == nullptr, owner == Owner::None || owner == Owner::ClosedDialog);
      std::string unwritable = temp_.path();  // a directory cannot be written as a file
      driver.CallVoid([unwritable] {
        // Save is posted and not called here because it puts up a message box, and the script must
        // be free to go on and answer it. The path is captured by value, since the posted function
        // can run after the outer one has ended.
        gui::Post([unwritable] { ProfileStore().Save(unwritable.c_str()); });
      });
      ModalState box = driver.WaitForMessageBox();
      EXPECT_EQ(box.caption, kErrorCaption);
      EXPECT_EQ(box.icon, gui::BoxIcon::Stop);
      EXPECT_NE(box.text.find(unwritable), std::string::npos) << box.text;
      // The owner is read from Qt as the parent of the active box. For no dialog or a closed one
      // it must be null, so a stale handle may not turn into a parent.
      EXPECT_EQ(driver.Call<QWidget*>([] { return QApplication::activeModalWidget()->parentWidget(); }),
                expectedOwner);
      driver.AnswerMessageBox();
      if (owner == Owner::OpenDialog) {
        EXPECT_TRUE(driver.WaitForModal(kProductCaption).IsDialog()) << "the owner stays open";
        driver.PressButton(win::IDOK);
      }
      EXPECT_TRUE(driver.WaitForNoModal());
    });
  }
}

TEST_F(GuardWTest, ExitClosesTheHelpWindowToo) {
  int status = Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.PressKey(Qt::Key_K, kControl);
    ASSERT_TRUE(WaitForHelpTopic(driver, 1019));
    driver.PressKey(Qt::Key_X, kControl);
    EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().exists; }));
    // The help window is deliberately not closed by the script. It is checked without a wait, so
    // it must already be closed by the time the main window is gone.
    EXPECT_FALSE(driver.Help().open);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace guardw_test
