// ADMIN's start, main window, menu, keys, help and product information, offscreen.
#include <chrono>
#include <thread>

#include <QApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/main_window.h"

#include "platform/pm/test_view.h"
#include "tests/admin/admin_fixture.h"

namespace admin_test {
namespace {

using gui::Driver;
using gui::kControl;
using gui::automation::ModalState;

constexpr char kProductCaption[] = "Product information";

TEST_F(AdminTest, MainWindowHasItsTitlePlaceMenuIconAndSwitchEntry) {
  int status = Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    gui::automation::MainWindowState main = driver.Main();
    QRect screen = driver.Call<QRect>([] { return QGuiApplication::primaryScreen()->geometry(); });
    EXPECT_EQ(main.title, kMainTitle);
    // A third of the screen from the left and from the bottom, half as wide, a third as high.
    int width = screen.width() / 2, height = screen.height() / 3;
    EXPECT_EQ(main.frame, QRect(screen.width() / 3, screen.height() - screen.height() / 3 - height, width, height));
    EXPECT_TRUE(main.hasIcon);
    EXPECT_TRUE(main.active);
    struct Item {
      int command;
      const char* text;
      bool enabled;
    };
    const std::vector<std::pair<std::string, std::vector<Item>>> expected = {
        {"&File", {{1003, "&Open...\tCtrl+O", true}, {1004, "E&xit \tF3", true}}},
        {"&Password", {{1011, "&New...\tCtrl+N", true}, {1012, "&Determine...\tCtrl+D", true}}},
        {"&Help",
         {{1006, "Help &index", true},
          {1007, "&General help", true},
          {1013, "&Administrator's guide", true},
          {1008, "&Using help", true},
          {1009, "&Keys help", true},
          {0, "", false},
          {1010, "&Product information...", true}}},
    };
    ASSERT_EQ(main.menu.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
      EXPECT_EQ(main.menu[p].title, expected[p].first);
      ASSERT_EQ(main.menu[p].items.size(), expected[p].second.size());
      for (std::size_t i = 0; i < expected[p].second.size(); ++i) {
        const auto& item = main.menu[p].items[i];
        EXPECT_EQ(item.command, expected[p].second[i].command) << item.text;
        EXPECT_EQ(item.text, expected[p].second[i].text);
        EXPECT_EQ(item.separator, expected[p].second[i].command == 0);
        if (!item.separator) {
          EXPECT_EQ(item.enabled, expected[p].second[i].enabled) << item.text;
        }
      }
    }
    std::vector<pm::SwitchEntry> entries = driver.Call<std::vector<pm::SwitchEntry>>(pm::SwitchList);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().title, "Vigilor/2 Administrator");
    EXPECT_TRUE(entries.back().visible);
    EXPECT_TRUE(entries.back().jumpable);
    EXPECT_FALSE(entries.back().hasIcon);
    driver.PressKey(Qt::Key_F3);
    EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().exists; }));
  });
  EXPECT_EQ(status, 0);
}

// F3, Ctrl+X (not shown in the menu) and File, Exit end the program alike, with nothing asked.
// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The main window paints when it must; idle, it is not painted over and over (which kept
// a processor busy for as long as the program ran).
TEST_F(AdminTest, AnIdleMainWindowIsNotPaintedOverAndOver) {
  PaintCounter counter;
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver.CallVoid([&] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = dynamic_cast<gui::MainWindow*>(widget)) main->Client()->installEventFilter(&counter);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(driver.Call<int>([&] { return counter.paints; }), 3);
  });
}

TEST_F(AdminTest, EveryExitEndsTheProgram) {
  const std::vector<std::function<void(Driver&)>> exits = {
      [](Driver& d) { d.PressKey(Qt::Key_F3); },
      [](Driver& d) { d.PressKey(Qt::Key_X, kControl); },
      [](Driver& d) {
        d.OpenMenu(1004);
        d.PressKey(Qt::Key_Return);
      },
  };
  for (std::size_t i = 0; i < exits.size(); ++i) {
    SCOPED_TRACE("exit " + std::to_string(i));
    int status = Run([&](Driver& driver) {
      ASSERT_TRUE(WaitForMainWindow(driver));
      exits[i](driver);
      EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().exists; }));
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None);
    });
    EXPECT_EQ(status, 0);
  }
}

// Each help command shows its panel of its library; F1 on a highlighted menu item shows the
// item's panel, F1 in the main window its extended help, the help button its dialog's.
TEST_F(AdminTest, HelpCommandsShowTheirPanels) {
  std::string main = ProgramFile("adminhlp.hlp"), guide = ProgramFile("admintut.hlp");
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    struct Case {
      int command;
      std::string file;
      int topic;
    };
    for (const Case& c : std::vector<Case>{{1007, main, 1000},
                                           {1009, main, 1017},
                                           {1013, guide, 1016},
                                           {1006, main, gui::kHelpIndex},
                                           {1008, "", gui::kHelpOnHelp}}) {
      SCOPED_TRACE(c.command);
      ASSERT_TRUE(driver.OpenMenu(c.command));
      driver.PressKey(Qt::Key_Return);
      ASSERT_TRUE(WaitForHelpTopic(driver, c.topic));
      EXPECT_EQ(driver.Help().file, c.file);
      driver.CallVoid(gui::QuitHelp);
    }
    for (int item : {1003, 1004, 1011, 1012, 1010, 1002}) {
      SCOPED_TRACE(item);
      ASSERT_TRUE(driver.OpenMenu(item));
      driver.PressKey(Qt::Key_F1);
      ASSERT_TRUE(WaitForHelpTopic(driver, item));
      EXPECT_FALSE(driver.Main().menuOpen);
      driver.CallVoid(gui::QuitHelp);
    }
    driver.PressKey(Qt::Key_F1);
    EXPECT_TRUE(WaitForHelpTopic(driver, 1000));
    driver.CallVoid(gui::QuitHelp);
    driver.PressKey(Qt::Key_O, kControl);
    ASSERT_TRUE(driver.WaitForModal(kOpenCaption).IsDialog());
    driver.PressButton(3001);
    EXPECT_TRUE(WaitForHelpTopic(driver, 3001));
    driver.PressKey(Qt::Key_F1);
    EXPECT_TRUE(WaitForHelpTopic(driver, 3001));
    driver.CallVoid(gui::QuitHelp);
    driver.PressButton(2);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// Help by the keyboard twice in a row gives the same panel: Alt, F1 on the bar's first
// item, the help closed with Escape, and Alt, F1 again (the bar's keyboard mode had stayed
// on, so every second Alt was lost and F1 gave General help). Using help, first thing after
// the start, leads to the library's index.
TEST_F(AdminTest, HelpByTheKeyboardComesTheSameEveryTimeAndUsingHelpHasTheIndex) {
  Run([&](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    ASSERT_TRUE(driver.OpenMenu(1008));
    driver.PressKey(Qt::Key_Return);
    ASSERT_TRUE(WaitForHelpTopic(driver, gui::kHelpOnHelp));
    EXPECT_TRUE(driver.Help().indexEnabled) << "the main library is loaded";
    driver.CallVoid(gui::QuitHelp);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      driver.PressKey(Qt::Key_F10);  // what the bar hears is Alt pressed and let go alone
      EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 1001; }));
      driver.PressKey(Qt::Key_F1);
      ASSERT_TRUE(WaitForHelpTopic(driver, 1001));
      driver.CallVoid([] { gui::HelpWindow()->setFocus(); });
      driver.CallVoid([] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(gui::HelpWindow(), &escape);
      });
      EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Help().open; })) << "Escape closes the help";
    }
  });
}

// Without a main help instance the start says so, the window opens as usual and the help
// commands do nothing; a library without panels gives an instance with an error, which is
// reported and released.
TEST_F(AdminTest, HelpThatCannotBeHadIsReportedAndTheProgramRunsOn) {
  struct Case {
    std::string library;  // what adminhlp.hlp holds; empty: no file
    Box box;
  };
  const std::vector<Case> cases = {
      {"", {"Help not available", "Help creation error", gui::BoxIcon::Exclamation}},
      {"; no panels at all\n", {"Help terminated due to error", "Error", gui::BoxIcon::Stop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.text);
    RemoveProgramFile("adminhlp.hlp");
    if (!c.library.empty()) WriteProgramFile("adminhlp.hlp", c.library);
    int status = Run([&](Driver& driver) {
      EXPECT_EQ(NextBox(driver), c.box);
      ASSERT_TRUE(WaitForMainWindow(driver));
      for (int command : {1007, 1009, 1006, 1008}) {
        driver.OpenMenu(command);
        driver.PressKey(Qt::Key_Return);
      }
      driver.PressKey(Qt::Key_F1);
      driver.OpenMenu(1003);
      driver.PressKey(Qt::Key_F1);
      driver.PressKey(Qt::Key_Escape);
      driver.PressKey(Qt::Key_Escape);
      // The guide's own library still works.
      driver.OpenMenu(1013);
      driver.PressKey(Qt::Key_Return);
      ASSERT_TRUE(WaitForHelpTopic(driver, 1016));
      EXPECT_EQ(driver.Help().file, ProgramFile("admintut.hlp"));
      EXPECT_EQ(driver.Modal().kind, ModalState::Kind::None);
      driver.CallVoid(gui::QuitHelp);
      driver.PressKey(Qt::Key_F3);
    });
    EXPECT_EQ(status, 0);
  }
}

// Nine centred fields from the top, the first line at the top; the last character of every
// line is dropped, also of a last line without a line end; lines after the ninth are read
// and not shown. The system menu keeps Move and Close alone.
TEST_F(AdminTest, ProductInformationShowsTheFirstNineLines) {
  std::string text;
  for (int line = 1; line <= 11; ++line) text += "Line " + std::to_string(line) + "\r\n";
  text += "Line 12x";
  WriteProgramFile("producta.msg", text);
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.OpenMenu(1010);
    driver.PressKey(Qt::Key_Return);
    ModalState dialog = driver.WaitForModal(kProductCaption);
    ASSERT_TRUE(dialog.IsDialog());
    const int fields[] = {10010, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009};
    int top = -1;
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(dialog.Text(fields[i]), "Line " + std::to_string(i + 1));
      const gui::automation::ControlState* field = dialog.Control(fields[i]);
      ASSERT_NE(field, nullptr);
      EXPECT_GT(field->geometry.top(), top) << "field " << fields[i] << " lies below the one before";
      top = field->geometry.top();
    }
    EXPECT_EQ(dialog.Text(1), "&OK");
    std::vector<pm::SHORT> menu = driver.Call<std::vector<pm::SHORT>>(
        [] { return pm::SystemMenuItems(QApplication::activeModalWidget()); });
    EXPECT_EQ(menu, (std::vector<pm::SHORT>{pm::SC_MOVE, pm::SC_CLOSE}));
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_F3);
  });
}

TEST_F(AdminTest, ProductInformationWithoutItsFileSaysSoAndCloses) {
  RemoveProgramFile("producta.msg");
  Run([](Driver& driver) {
    ASSERT_TRUE(WaitForMainWindow(driver));
    driver.OpenMenu(1010);
    driver.PressKey(Qt::Key_Return);
    EXPECT_EQ(NextBox(driver), (Box{"No product information is available.", kErrorCaption, gui::BoxIcon::Stop}));
    EXPECT_TRUE(driver.WaitForNoModal());
    driver.PressKey(Qt::Key_F3);
  });
}

}  // namespace
}  // namespace admin_test
