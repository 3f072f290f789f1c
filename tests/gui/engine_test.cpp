// The window engine and the Windows layer on the offscreen platform.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <set>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QLineEdit>
#include <QTextBrowser>
#include <QCheckBox>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include "platform/gui/charset.h"
#include "platform/gui/dialog.h"
#include "platform/gui/driver.h"
#include "platform/gui/engine.h"
#include "platform/gui/help.h"
#include "platform/gui/local_service.h"
#include "platform/gui/main_window.h"
#include "platform/win/handles.h"
#include "platform/win/owl.h"
#include "platform/win/windows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_program_test.h"

namespace {

using gui::Driver;
using gui::automation::ModalState;

void StartEngine() {
  test::StartWindowEngine("gui_tests");
  gui::SetCharacterSet(gui::CharacterSet::Ansi);
}

// --- character sets

TEST(CharacterSets, AnsiToOemMapsWhatCodePage437HasAndPairsTheRest) {
  struct Case {
    const char* ansi;
    const char* oem;
  } cases[] = {
      {"PLAIN ascii 123", "PLAIN ascii 123"},
      {"\xE9t\xE9", "\x82t\x82"},    // é
      {"\xA3" "5", "\x9C" "5"},      // £
      {"\xDF", "\xE1"},              // ß
      {"\xA0", "\xFF"},              // no-break space
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(win::AnsiToOem(c.ansi, out));
    EXPECT_STREQ(out, c.oem) << c.ansi;
  }
  char inPlace[] = "\xE9";
  win::AnsiToOem(inPlace, inPlace);
  EXPECT_STREQ(inPlace, "\x82");

  // Every other byte is one of the characters that the other set lacks, one for one, so
  // that OEM text comes back from the Windows set byte for byte.
  std::set<unsigned char> reached;
  for (int byte = 1; byte < 0x100; ++byte) {
    char oem[2] = {static_cast<char>(byte), 0}, ansi[2], back[2];
    win::OemToAnsi(oem, ansi);
    win::AnsiToOem(ansi, back);
    EXPECT_EQ(back[0], oem[0]) << byte;
    reached.insert(static_cast<unsigned char>(ansi[0]));
  }
  EXPECT_EQ(reached.size(), 255u);
  char euro[] = "\x80", box[] = "\xCD";
  win::AnsiToOem(euro, euro);
  win::OemToAnsi(box, box);
  EXPECT_NE(dos::OemToUnicode(static_cast<unsigned char>(euro[0])), U'€');
  EXPECT_EQ(gui::OemConvertToUnicode(box), QString("═")) << "an OEM-converting edit shows the box drawing";
}

TEST(CharacterSets, EveryOemByteAboveControlsSurvivesTheTripThroughUnicode) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    std::string one(1, static_cast<char>(byte));
    QString unicode = gui::ToUnicode(one, gui::CharacterSet::Oem);
    EXPECT_EQ(gui::FromUnicode(unicode, gui::CharacterSet::Oem), one) << byte;
  }
}

// --- help files

TEST(HelpFiles, TopicsIndexAndLinksAreRead) {
  gui::HelpFile file = gui::ParseHelpText(
      "; comment\r\n@title The Title\r\n@index\r\nIntro\r\n@topic 7 Seven\r\nFirst line\r\nsame para\r\n\r\n"
      "- item {8 to eight}\r\n@topic 8 Eight <b>\r\nText with <i>markup</i> & {bad} {9}\r\n");
  EXPECT_EQ(file.title, "The Title");
  EXPECT_EQ(file.indexText, "Intro\n");
  ASSERT_EQ(file.topics.size(), 2u);
  EXPECT_EQ(file.Find(7)->title, "Seven");
  EXPECT_EQ(file.Find(9), nullptr);
  QString seven = gui::TopicHtml(*file.Find(7));
  EXPECT_TRUE(seven.contains("<p>First line same para</p>")) << seven.toStdString();
  EXPECT_TRUE(seven.contains("<li>item <a href=\"topic:8\">to eight</a></li>")) << seven.toStdString();
  QString eight = gui::TopicHtml(*file.Find(8));
  EXPECT_TRUE(eight.contains("Eight &lt;b&gt;"));
  EXPECT_TRUE(eight.contains("&lt;i&gt;markup&lt;/i&gt; &amp; {bad} <a href=\"topic:9\">9</a>")) << eight.toStdString();
  QString index = gui::IndexHtml(file);
  EXPECT_TRUE(index.contains("<a href=\"topic:7\">Seven</a>"));
  EXPECT_TRUE(index.contains("<a href=\"topic:8\">Eight &lt;b&gt;</a>"));
}

// --- a small Windows program to drive the layer

constexpr int kEdit = 101, kBox = 102, kRadioA = 103, kRadioB = 104, kNarrow = 105, kOk = 110, kNested = 111,
              kLabel = 112, kChoice = 113;

win::Resources TestResources() {
  using gui::ControlKind;
  win::Resources resources;
  gui::DialogTemplate dialog{"TESTDLG", 10, 20, 200, 100, "Test dialog", {}};
  dialog.controls = {
      {ControlKind::Static, kLabel, 5, 5, 60, 10, 0, "&Name:"},
      {ControlKind::Edit, kEdit, 70, 5, 100, 12, gui::kAutoScroll, ""},
      {ControlKind::CheckBox, kBox, 5, 20, 100, 12, gui::kThreeState, "Three"},
      {ControlKind::GroupBox, kChoice, 2, 32, 106, 33, 0, "&Choice"},
      {ControlKind::RadioButton, kRadioA, 5, 35, 100, 12, gui::kGroup, "A"},
      {ControlKind::RadioButton, kRadioB, 5, 50, 100, 12, 0, "B"},
      {ControlKind::Edit, kNarrow, 110, 20, 40, 12, gui::kPassword, ""},
      {ControlKind::PushButton, kOk, 5, 80, 50, 14, gui::kDefault, "OK"},
      {ControlKind::PushButton, win::IDCANCEL, 60, 80, 50, 14, 0, "Cancel"},
      {ControlKind::PushButton, kNested, 115, 80, 50, 14, 0, "Nested"},
  };
  resources.dialogs = {dialog};
  gui::DialogTemplate lowerLeft{"LOWERLEFT", 0, 0, 100, 50, "Lower left", {}};
  lowerLeft.originLowerLeft = true;
  lowerLeft.controls = {{ControlKind::PushButton, win::IDOK, 10, 4, 40, 12, 0, "OK"}};
  resources.dialogs.push_back(lowerLeft);
  // placed from the screen's lower left corner, as ADMIN's are
  gui::DialogTemplate onScreen{"ONSCREEN", 0, 0, 100, 50, "On screen", {}};
  onScreen.originLowerLeft = true;
  onScreen.placeOnScreen = true;
  onScreen.controls = {{ControlKind::PushButton, win::IDOK, 10, 4, 40, 12, 0, "OK"}};
  resources.dialogs.push_back(onScreen);
  // larger than the offscreen screen (800 by 600), a button at its far corner
  gui::DialogTemplate large{"LARGEDLG", 0, 0, 700, 500, "Large", {}};
  large.controls = {{ControlKind::Edit, kEdit, 5, 5, 100, 12, 0, ""},
                    {ControlKind::PushButton, win::IDCANCEL, 640, 480, 50, 14, 0, "Far"}};
  resources.dialogs.push_back(large);
  return resources;
}

struct Record {
  std::vector<std::string> events;
  int nestedResult = 0;
  int timerTicks = 0;
  int laterTicks = 0;  // of a timer started when the first is killed
};
Record record;

class TTestDialog : public win::TDialog {
 public:
  TTestDialog(win::TWindowsObject* parent, const char* name) : TDialog(parent, name) {}
  void WMInitDialog(win::RTMessage msg) override {
    TDialog::WMInitDialog(msg);
    record.events.push_back("init " + TemplateName);
    if (TemplateName == "TESTDLG") win::SendDlgItemMessage(HWindow, kEdit, win::EM_LIMITTEXT, 5, 0);
  }
  void CmOk(win::RTMessage) {
    char text[256];
    win::GetDlgItemText(HWindow, kEdit, text, sizeof text);
    record.events.push_back(std::string("ok ") + text + " " + std::to_string(win::IsDlgButtonChecked(HWindow, kBox)));
    CloseWindow(7);
  }
  void CmNested(win::RTMessage) {
    record.nestedResult = GetModule()->ExecDialog(new TTestDialog(this, "TESTDLG"));
  }

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override {
    return RespondFrom(kResponses, kind, number, msg) || TDialog::Respond(kind, number, msg);
  }

 private:
  static const win::TResponse<TTestDialog> kResponses[2];
};

const win::TResponse<TTestDialog> TTestDialog::kResponses[] = {
    win::OnChild(kOk, &TTestDialog::CmOk),
    win::OnChild(kNested, &TTestDialog::CmNested),
};

constexpr int cmDialog = 500, cmLowerLeft = 501, cmTimer = 502, cmStaleOwner = 503, cmLarge = 504,
              cmOnScreen = 505;

class TTestWindow : public win::TWindow {
 public:
  explicit TTestWindow(bool keepIconic) : TWindow(nullptr, "Test window"), keepIconic_(keepIconic) {}

  void CmDialog(win::RTMessage) {
    record.events.push_back("result " + std::to_string(GetModule()->ExecDialog(new TTestDialog(this, "TESTDLG"))));
  }
  void CmLowerLeft(win::RTMessage) { GetModule()->ExecDialog(new TTestDialog(this, "LOWERLEFT")); }
  void CmLarge(win::RTMessage) { GetModule()->ExecDialog(new TTestDialog(this, "LARGEDLG")); }
  void CmOnScreen(win::RTMessage) { GetModule()->ExecDialog(new TTestDialog(this, "ONSCREEN")); }
  void CmTimer(win::RTMessage) { win::SetTimer(HWindow, 9, 10, nullptr); }
  void WMTimer(win::RTMessage msg) {
    if (msg.WParam == 9 && ++record.timerTicks == 3) {
      win::KillTimer(HWindow, 9);
      win::SetTimer(HWindow, 10, 10, nullptr);
    } else if (msg.WParam == 10 && ++record.laterTicks == 5) {
      win::KillTimer(HWindow, 10);
    }
  }
  void WMQueryOpen(win::RTMessage msg) {
    record.events.push_back("query open");
    msg.Result = keepIconic_ ? 0 : 1;
  }
  // A message box owned by a dialog that has closed: its handle is no longer valid.
  void CmStaleOwner(win::RTMessage) {
    win::MessageBox(staleDialog_, "owner gone", "Stale", win::MB_ICONSTOP);
    record.events.push_back("stale box done");
  }
  win::HWND staleDialog_ = nullptr;

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override {
    return RespondFrom(kResponses, kind, number, msg) || TWindow::Respond(kind, number, msg);
  }

 private:
  static const win::TResponse<TTestWindow> kResponses[8];
  bool keepIconic_;
};

const win::TResponse<TTestWindow> TTestWindow::kResponses[] = {
    win::OnCommand(cmDialog, &TTestWindow::CmDialog),     win::OnCommand(cmLowerLeft, &TTestWindow::CmLowerLeft),
    win::OnCommand(cmTimer, &TTestWindow::CmTimer),       win::OnCommand(cmStaleOwner, &TTestWindow::CmStaleOwner),
    win::OnMessage(win::WM_TIMER, &TTestWindow::WMTimer), win::OnMessage(win::WM_QUERYOPEN, &TTestWindow::WMQueryOpen),
    win::OnCommand(cmLarge, &TTestWindow::CmLarge),       win::OnCommand(cmOnScreen, &TTestWindow::CmOnScreen),
};

class TTestApp : public win::TApplication {
 public:
  TTestApp(win::HINSTANCE instance, bool keepIconic)
      : TApplication("Test", instance, nullptr, nullptr, win::SW_SHOWNORMAL), keepIconic_(keepIconic) {}
  void InitMainWindow() override { MainWindow = new TTestWindow(keepIconic_); }
  TTestWindow* Window() { return static_cast<TTestWindow*>(MainWindow); }

 private:
  bool keepIconic_;
};

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    record = Record{};
    resources_ = TestResources();
  }

  int Run(bool keepIconic, const std::function<void(Driver&, TTestApp&)>& script) {
    win::HINSTANCE instance = win::OpenInstance(temp_.Path("testprog"), resources_);
    int status;
    {
      TTestApp app(instance, keepIconic);
      status = gui::RunScripted([&] {
        app.Run();
        return app.Status;
      }, [&](Driver& driver) {
        driver.WaitFor([] { return gui::automation::Main().visible; });
        script(driver, app);
      });
    }
    win::CloseInstance(instance);
    return status;
  }

  void Command(Driver& driver, TTestApp& app, int command) {
    driver.CallVoid([&app, command] {
      gui::Post([&app, command] { win::SendMessage(app.Window()->HWindow, win::WM_COMMAND, command, 0); });
    });
  }

  test::TempDir temp_;
  win::Resources resources_;
};

TEST_F(LayerTest, DialogControlsFollowTheirTemplate) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmDialog);
    ModalState dialog = driver.WaitForModal("Test dialog");
    ASSERT_TRUE(dialog.IsDialog());
    EXPECT_EQ(driver.Call<std::vector<std::string>>([] { return record.events; }),
              std::vector<std::string>{"init TESTDLG"});
    // the first control that takes the focus has it; the label is no stop
    EXPECT_EQ(dialog.focused, kEdit);
    QSize base = driver.Call<QSize>(gui::DialogBaseUnits);
    const gui::automation::ControlState* edit = dialog.Control(kEdit);
    EXPECT_EQ(edit->geometry, QRect(70 * base.width() / 4, 5 * base.height() / 8, 100 * base.width() / 4,
                                    12 * base.height() / 8));
    EXPECT_EQ(dialog.client, QSize(200 * base.width() / 4, 100 * base.height() / 8));
    // a control in a group box keeps its place in the dialog
    EXPECT_EQ(dialog.Control(kRadioB)->geometry, QRect(5 * base.width() / 4, 50 * base.height() / 8,
                                                       100 * base.width() / 4, 12 * base.height() / 8));
    // Tab goes in template order: edit, check box, radio A, ...
    driver.PressKey(Qt::Key_Tab);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == kBox; }));
    // the text limit holds for typing; an edit that does not scroll takes what fits
    driver.TypeText(kEdit, "abcdefgh");
    EXPECT_EQ(driver.Modal().Text(kEdit), "abcde");
    const std::string typed(60, 'w');
    driver.TypeText(kNarrow, typed);
    std::string kept = driver.Modal().Text(kNarrow);
    EXPECT_GT(kept.size(), 2u);
    EXPECT_LT(kept.size(), typed.size());
    driver.SetText(kNarrow, typed);  // set by the program, not typed: no limit of width
    EXPECT_EQ(driver.Modal().Text(kNarrow), typed);
    // no edit takes a control character
    driver.SetText(kEdit, "");
    driver.TypeText(kEdit, "a\nb\tc");
    EXPECT_EQ(driver.Modal().Text(kEdit), "abc");
    driver.SetText(kEdit, "");
    driver.TypeText(kEdit, "abcdefgh");
    // a three-state box goes checked, third state, clear
    std::vector<int> states;
    for (int i = 0; i < 3; ++i) {
      driver.PressButton(kBox);
      driver.WaitFor([] { return true; });
      states.push_back(driver.Modal().Control(kBox)->check);
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 0}));
    // the third state is a grayed box, not a check mark: the corners of the box's inside
    // are dark in the third state only
    std::vector<int> darkCorner = driver.Call<std::vector<int>>([] {
      auto* dialog = static_cast<gui::Dialog*>(QApplication::activeModalWidget());
      auto* box = static_cast<QCheckBox*>(dialog->Control(kBox));
      QStyleOptionButton option;
      option.initFrom(box);
      QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      std::vector<int> dark;
      for (int state : {0, 1, 2}) {
        dialog->SetCheck(kBox, state);
        QImage image = box->grab().toImage();
        int count = 0;
        for (int dy = 3; dy < 5; ++dy) {
          for (int dx = 3; dx < 5; ++dx) count += qGray(image.pixel(indicator.left() + dx, indicator.top() + dy)) < 128;
        }
        dark.push_back(count);
      }
      dialog->SetCheck(kBox, 0);
      return dark;
    });
    EXPECT_EQ(darkCorner[0], 0);
    EXPECT_EQ(darkCorner[1], 0);
    EXPECT_GT(darkCorner[2], 0);
    // radio buttons of one group exclude each other
    driver.PressButton(kRadioA);
    driver.PressButton(kRadioB);
    driver.WaitFor([] { return gui::automation::Modal().Control(kRadioB)->check == 1; });
    EXPECT_EQ(driver.Modal().Control(kRadioA)->check, 0);
    // an arrow moves to the next radio button of the group and selects it, round the end
    driver.CallVoid([] { static_cast<gui::Dialog*>(QApplication::activeModalWidget())->FocusControl(kRadioB); });
    driver.PressKey(Qt::Key_Up);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == kRadioA; }));
    EXPECT_EQ(driver.Modal().Control(kRadioA)->check, 1);
    EXPECT_EQ(driver.Modal().Control(kRadioB)->check, 0);
    driver.PressKey(Qt::Key_Up);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().focused == kRadioB; }));
    EXPECT_EQ(driver.Modal().Control(kRadioB)->check, 1);
    EXPECT_EQ(driver.Modal().Control(kRadioA)->check, 0);
    // Space on the focused three-state box cycles it as a click does
    driver.CallVoid([] { static_cast<gui::Dialog*>(QApplication::activeModalWidget())->FocusControl(kBox); });
    driver.PressKey(Qt::Key_Space);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Control(kBox)->check == 1; }));
    driver.PressKey(Qt::Key_Space);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Control(kBox)->check == 2; }));
    driver.PressKey(Qt::Key_Space);
    EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Modal().Control(kBox)->check == 0; }));
    // Return presses the default button, which ends the dialog with its value
    driver.PressButton(kBox);
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(record.events, (std::vector<std::string>{"init TESTDLG", "ok abcde 1", "result 7"}));
}

// A screen reader finds a group box's members in it, and radio buttons (whose groups the
// dialog keeps itself) as radio buttons that it can select.
TEST_F(LayerTest, AScreenReaderFindsGroupsHoldingTheirMembersAndRadioButtonsAsSuch) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmDialog);
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    driver.CallVoid([] {
      auto* dialog = static_cast<gui::Dialog*>(QApplication::activeModalWidget());
      auto reader = [dialog](int id) { return QAccessible::queryAccessibleInterface(dialog->Control(id)); };
      QAccessibleInterface* group = reader(kChoice);
      EXPECT_EQ(group->text(QAccessible::Name), "Choice");
      ASSERT_EQ(group->childCount(), 2);
      EXPECT_EQ(group->child(0)->object(), dialog->Control(kRadioA));
      EXPECT_EQ(group->child(1)->object(), dialog->Control(kRadioB));
      EXPECT_EQ(reader(kRadioA)->parent()->object(), dialog->Control(kChoice));
      EXPECT_EQ(reader(kRadioA)->role(), QAccessible::RadioButton);
      EXPECT_EQ(reader(kRadioA)->text(QAccessible::Name), "A");
      EXPECT_EQ(reader(kBox)->role(), QAccessible::CheckBox);
      dialog->SetCheck(kRadioA, gui::kChecked);
      EXPECT_TRUE(reader(kRadioA)->state().checked);
      // selected by the reader as by a click: the rest of its group is cleared
      reader(kRadioB)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
      EXPECT_TRUE(reader(kRadioB)->state().checked);
      EXPECT_FALSE(reader(kRadioA)->state().checked);
    });
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(LayerTest, EscapeCancelsAndNestedDialogsReturnTheirValues) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmDialog);
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    driver.PressButton(kNested);
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Modal().depth == 2; }));
    driver.PressKey(Qt::Key_Escape);
    EXPECT_TRUE(driver.WaitFor([] { return record.nestedResult == win::IDCANCEL; }));
    EXPECT_EQ(driver.Modal().depth, 1);
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
  EXPECT_EQ(record.events.back(), "result 2");
}

TEST_F(LayerTest, LowerLeftTemplatesCountUpwards) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmLowerLeft);
    ModalState dialog = driver.WaitForModal("Lower left");
    ASSERT_TRUE(dialog.IsDialog());
    QSize base = driver.Call<QSize>(gui::DialogBaseUnits);
    int height = 50 * base.height() / 8;
    EXPECT_EQ(dialog.Control(win::IDOK)->geometry.bottom() + 1, height - 4 * base.height() / 8);
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

// A dialog whose place (from the screen's lower left corner) would not touch its window,
// which stands at the upper right of the screen, comes up centred on the window instead.
TEST_F(LayerTest, ADialogFarFromItsWindowIsCentredOnIt) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    driver.CallVoid([] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = dynamic_cast<gui::MainWindow*>(widget)) main->setGeometry(520, 20, 260, 160);
      }
    });
    Command(driver, app, cmOnScreen);
    ModalState dialog = driver.WaitForModal("On screen");
    ASSERT_TRUE(dialog.IsDialog());
    QRect owner = driver.Main().frame;
    QRect screen = driver.Call<QRect>([] { return QGuiApplication::primaryScreen()->availableGeometry(); });
    EXPECT_TRUE(dialog.frame.intersects(owner)) << dialog.frame.x() << "," << dialog.frame.y();
    EXPECT_LE(std::abs(dialog.frame.center().x() - owner.center().x()), 1);
    EXPECT_TRUE(screen.contains(dialog.frame));
    driver.PressKey(Qt::Key_Return);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(LayerTest, TimersTickUntilKilled) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmTimer);
    // five periods of a later timer have run out after the first was killed at three
    ASSERT_TRUE(driver.WaitFor([] { return record.laterTicks == 5; }));
    EXPECT_EQ(driver.Call<int>([] { return record.timerTicks; }), 3);
  });
}

TEST_F(LayerTest, AnIconThatRefusesToOpenStaysAnIcon) {
  for (bool keep : {true, false}) {
    record = Record{};
    Run(keep, [&](Driver& driver, TTestApp&) {
      driver.MinimizeMain();
      ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Main().iconic; }));
      driver.RestoreIcon();
      if (keep) {
        // still an icon when the user asks again: a second query, then still iconic
        ASSERT_TRUE(driver.WaitFor([] { return record.events.size() == 1; }));
        driver.RestoreIcon();
        ASSERT_TRUE(driver.WaitFor([] { return record.events.size() == 2; }));
        EXPECT_TRUE(driver.Main().iconic);
      } else {
        EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().iconic; }));
      }
    });
    EXPECT_EQ(record.events, std::vector<std::string>(keep ? 2 : 1, "query open"));
  }
}

TEST_F(LayerTest, AClosedWindowsHandleIsNoLongerValid) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmDialog);
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    driver.CallVoid([&app] {
      app.Window()->staleDialog_ = win::HandleOfWidget(QApplication::activeModalWidget());
    });
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    EXPECT_FALSE(driver.Call<bool>([&app] { return win::IsWindow(app.Window()->staleDialog_) != 0; }));
    Command(driver, app, cmStaleOwner);
    ModalState box = driver.WaitForModal("Stale");
    EXPECT_EQ(box.text, "owner gone");
    driver.AnswerMessageBox();
    EXPECT_TRUE(driver.WaitFor([] { return record.events.back() == "stale box done"; }));
  });
}

TEST_F(LayerTest, BeepsAndKeyStatesReachTheProgram) {
  Run(false, [&](Driver& driver, TTestApp&) {
    int before = driver.Beeps();
    driver.CallVoid([] { win::MessageBeep(win::MB_ICONHAND); });
    EXPECT_EQ(driver.Beeps(), before + 1);
    EXPECT_EQ(driver.Call<gui::BeepKind>(gui::LastBeep), gui::BeepKind::Stop);
    EXPECT_EQ(driver.Call<int>([] { return win::GetKeyState(win::VK_F1); }), 0);
    driver.HoldKey(Qt::Key_F1);
    EXPECT_TRUE(driver.WaitFor([] { return win::GetKeyState(win::VK_F1) < 0; }));
    driver.ReleaseKey(Qt::Key_F1);
    EXPECT_TRUE(driver.WaitFor([] { return win::GetKeyState(win::VK_F1) == 0; }));
  });
}

// The release of a key that went down before something took the keyboard away may never
// come: Qt drops a key event for a window that a modal one blocks. Such a key no longer
// counts as down.
TEST_F(LayerTest, AKeyWhoseReleaseIsLostNoLongerCountsAsDown) {
  struct Case {
    const char* name;
    bool inDialog;   // F1 goes down in the test dialog, else in the main window
    bool openBox;    // then a box opens on that window; else the help window takes the focus
  } cases[] = {
      {"a box opens over the dialog that had the press", true, true},
      {"a box opens over the main window that had the press", false, true},
      {"another window becomes the active one", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(false, [&](Driver& driver, TTestApp& app) {
      std::string pressedIn = "Test window";
      if (c.inDialog) {
        Command(driver, app, cmDialog);
        ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
        pressedIn = "Test dialog";
      }
      driver.HoldKey(Qt::Key_F1);
      ASSERT_TRUE(driver.WaitFor([] { return win::GetKeyState(win::VK_F1) < 0; }));
      if (c.openBox) {
        driver.CallVoid([] {
          win::HWND owner = win::HandleOfWidget(QApplication::activeModalWidget());
          if (!owner) owner = win::TopLevelWindows().front();
          gui::Post([owner] { win::MessageBox(owner, "Over it", "Box", win::MB_ICONSTOP); });
        });
        ASSERT_TRUE(driver.WaitForModal("Box").IsMessageBox());
        // the release goes where the press went, which the box now blocks
        EXPECT_TRUE(driver.WindowSystemKey(pressedIn, false, Qt::Key_F1));
      } else {
        driver.CallVoid([] { gui::ShowHelpOnHelp(); });
        ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().open; }));
      }
      EXPECT_TRUE(driver.WaitFor([] { return win::GetKeyState(win::VK_F1) == 0; }, 1000));
      driver.CallVoid(gui::QuitHelp);
    });
  }
}

// As on the old platforms, a box or dialog takes the keyboard focus when it opens, and its
// owner gets it back when it closes: Enter and Escape reach the box without a click.
TEST_F(LayerTest, ModalWindowsTakeTheFocusAndHandItBackToTheirOwner) {
  const std::string helpFile = temp_.Write("focus.hlp", "@title Test help\n@topic 7 Seven\nSeventh.\n");
  auto activeCaption = [] { return QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : QString(); };
  Run(false, [&](Driver& driver, TTestApp& app) {
    Command(driver, app, cmDialog);
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test dialog"; }));
    // the main window activated under the dialog (a window manager does that on a click on
    // it) hands the activation on to the dialog
    std::vector<QString> activated;
    QMetaObject::Connection watch = driver.Call<QMetaObject::Connection>([&] {
      return QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp,
                              [&](QWindow* now) { activated.push_back(now ? now->title() : QString()); });
    });
    driver.CallVoid([] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == "Test window") window->activateWindow();
    });
    EXPECT_TRUE(driver.WaitFor([&] {
      return std::count(activated.begin(), activated.end(), "Test window") == 1 && activated.back() == "Test dialog";
    }));
    driver.CallVoid([&] { QObject::disconnect(watch); });
    driver.CallVoid([] {
      win::HWND owner = win::HandleOfWidget(QApplication::activeModalWidget());
      gui::Post([owner] { win::MessageBox(owner, "Over the dialog", "Box", win::MB_ICONSTOP); });
    });
    ASSERT_TRUE(driver.WaitForModal("Box").IsMessageBox());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Box"; }));
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test dialog"; }));
    // a box owned by the main window while the dialog is up (as F1 help in a dialog is):
    // the box has the focus, and after it the dialog, which the main window waits for
    driver.CallVoid([&app] {
      win::HWND owner = app.Window()->HWindow;
      gui::Post([owner] { win::MessageBox(owner, "Over the main window", "Main box", win::MB_ICONSTOP); });
    });
    ASSERT_TRUE(driver.WaitForModal("Main box").IsMessageBox());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Main box"; }));
    driver.AnswerMessageBox();
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test dialog"; }));
    // the help window, asked for in the dialog, gives the focus back to it when it closes
    driver.CallVoid([&] { gui::ShowHelpTopic(helpFile, 7); });
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test help"; }));
    ASSERT_TRUE(driver.PressHelpButton("&Close"));
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test dialog"; }));
    driver.PressButton(win::IDCANCEL);
    ASSERT_TRUE(driver.WaitForNoModal());
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test window"; }));
  });
}

// Help on using help is a topic beside the program's own: Back and Index lead back to
// them, and Back is grayed while there is nothing to go back to.
TEST_F(LayerTest, HelpViewerComesBackFromUsingHelpToTheProgramsTopics) {
  temp_.Write("test.hlp", "@title Test help\n@index\nAll topics.\n@topic 7 Seven\nSeventh.\n@topic 8 Eight\nEighth.\n");
  std::string file = temp_.Path("test.hlp");
  Run(false, [&](Driver& driver, TTestApp&) {
    driver.CallVoid([&] { gui::ShowHelpTopic(file, 7); });
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == 7; }));
    EXPECT_FALSE(driver.Help().backEnabled);
    EXPECT_FALSE(driver.PressHelpButton("&Back"));
    ASSERT_TRUE(driver.PressHelpButton("&Using help"));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == gui::kHelpOnHelp; }));
    EXPECT_TRUE(driver.Help().backEnabled);
    ASSERT_TRUE(driver.PressHelpButton("&Back"));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == 7; }));
    EXPECT_EQ(driver.Help().file, file);
    EXPECT_FALSE(driver.Help().backEnabled);
    ASSERT_TRUE(driver.PressHelpButton("&Using help"));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == gui::kHelpOnHelp; }));
    ASSERT_TRUE(driver.PressHelpButton("&Index"));
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == gui::kHelpIndex; }));
    EXPECT_EQ(driver.Help().file, file);
    // the index lists the program's topics, not a one-entry page of its own
    EXPECT_TRUE(driver.Call<bool>([] {
      auto* browser = gui::HelpWindow()->findChild<QTextBrowser*>();
      QString text = browser->toPlainText();
      return text.contains("Seven") && text.contains("Eight") && !text.contains("Using help");
    }));
    driver.CallVoid(gui::QuitHelp);
    // help on using help alone, from a program that names no file: no index to show
    driver.CallVoid([] { gui::ShowHelpOnHelp(); });
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == gui::kHelpOnHelp; }));
    EXPECT_FALSE(driver.Help().indexEnabled);
    EXPECT_FALSE(driver.Help().backEnabled);
    driver.CallVoid(gui::QuitHelp);
  });
}

// As the old platforms had them: the main window has the keyboard when it opens; a dialog
// or box is a dialog owned by its window, never an icon, maximised or full screen, closed by
// Alt+F4 (the dialog as by Cancel); a box is as wide as its caption; the default button is
// drawn as the default while it is, and the focused button while the focus is on one.
TEST_F(LayerTest, DialogsAndBoxesBehaveAsTheOldPlatformsDialogs) {
  auto activeCaption = [] { return QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : QString(); };
  auto top = [] { return QApplication::activeModalWidget(); };
  auto isDialogOfTheWindow = [&] {
    QWidget* modal = top();
    Qt::WindowFlags flags = modal->windowFlags();
    return modal->windowType() == Qt::Dialog && !(flags & Qt::WindowMinimizeButtonHint) &&
           !(flags & Qt::WindowMaximizeButtonHint) && (flags & Qt::WindowCloseButtonHint) &&
           modal->windowHandle()->transientParent() != nullptr;
  };
  auto refusesStates = [&](Driver& driver) {
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
      driver.CallVoid([&] { top()->setWindowState(state); });
      EXPECT_TRUE(driver.WaitFor([&] { return top()->windowState() == Qt::WindowNoState && top()->isVisible(); }))
          << state;
    }
  };
  // the outermost pixel row of a button: dark for the default button's frame
  auto drawnAsDefault = [](int id) {
    auto* dialog = dynamic_cast<gui::Dialog*>(QApplication::activeModalWidget());
    QImage image = dialog->Control(id)->grab().toImage();
    return image.pixelColor(image.width() / 2, 0) == dialog->palette().color(QPalette::Shadow);
  };
  Run(false, [&](Driver& driver, TTestApp& app) {
    EXPECT_TRUE(driver.WaitFor([&] { return activeCaption() == "Test window"; })) << "the main window has the keyboard";
    Command(driver, app, cmDialog);
    ASSERT_TRUE(driver.WaitForModal("Test dialog").IsDialog());
    EXPECT_TRUE(driver.Call<bool>(isDialogOfTheWindow));
    refusesStates(driver);
    driver.CallVoid([] { dynamic_cast<gui::Dialog*>(QApplication::activeModalWidget())->FocusControl(kEdit); });
    EXPECT_TRUE(driver.Call<bool>([&] { return drawnAsDefault(kOk) && !drawnAsDefault(win::IDCANCEL); }));
    driver.CallVoid([] { dynamic_cast<gui::Dialog*>(QApplication::activeModalWidget())->FocusControl(win::IDCANCEL); });
    EXPECT_TRUE(driver.Call<bool>([&] { return !drawnAsDefault(kOk) && drawnAsDefault(win::IDCANCEL); }));
    driver.PressKey(Qt::Key_F4, gui::kAlt);
    ASSERT_TRUE(driver.WaitForNoModal()) << "Alt+F4 closes the dialog";
    EXPECT_TRUE(driver.WaitFor([] { return record.events.back() == "result 2"; })) << "as Cancel";

    const std::string caption = "A caption very much longer than the text of its box";
    driver.CallVoid([&app, caption] {
      gui::Post([&app, caption] { win::MessageBox(app.Window()->HWindow, "Short.", caption.c_str(), win::MB_ICONSTOP); });
    });
    ASSERT_TRUE(driver.WaitForMessageBox().IsMessageBox());
    EXPECT_TRUE(driver.Call<bool>(isDialogOfTheWindow)) << driver.Call<int>([&] { return int(top()->windowFlags()); })
        << " " << driver.Call<bool>([&] { return top()->windowHandle()->transientParent() != nullptr; });
    EXPECT_TRUE(driver.Call<bool>([&] {
      return top()->width() > QFontMetrics(gui::DialogFont()).horizontalAdvance(QString::fromStdString(caption)) + 60;
    })) << driver.Call<int>([&] { return top()->width(); });
    refusesStates(driver);
    driver.PressKey(Qt::Key_F4, gui::kAlt);
    EXPECT_TRUE(driver.WaitForNoModal()) << "Alt+F4 closes the box";

    // a dialog larger than the screen fits on it and scrolls its far corner into view
    Command(driver, app, cmLarge);
    ASSERT_TRUE(driver.WaitForModal("Large").IsDialog());
    EXPECT_TRUE(driver.Call<bool>([&] { return top()->screen()->availableGeometry().contains(top()->frameGeometry()); }))
        << driver.Call<std::string>([&] {
             QRect a = top()->screen()->availableGeometry(), f = top()->frameGeometry();
             return std::to_string(a.width()) + "x" + std::to_string(a.height()) + " " + std::to_string(f.x()) + "," +
                    std::to_string(f.y()) + " " + std::to_string(f.width()) + "x" + std::to_string(f.height());
           });
    driver.CallVoid([] { dynamic_cast<gui::Dialog*>(QApplication::activeModalWidget())->FocusControl(win::IDCANCEL); });
    EXPECT_TRUE(driver.WaitFor([&] {
      QWidget* far = dynamic_cast<gui::Dialog*>(top())->Control(win::IDCANCEL);
      return top()->rect().contains(QRect(far->mapTo(top(), QPoint(0, 0)), far->size()));
    })) << "the focused control is in view";
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(LayerTest, MessageBoxesShowTextAsItStands) {
  Run(false, [&](Driver& driver, TTestApp& app) {
    driver.CallVoid([&app] {
      gui::Post([&app] { win::MessageBox(app.Window()->HWindow, "<b>not bold</b>", nullptr, win::MB_ICONASTERISK); });
    });
    ModalState box = driver.WaitForMessageBox();
    EXPECT_EQ(box.caption, "Error");  // what a box without a caption shows
    EXPECT_EQ(box.icon, gui::BoxIcon::Information);
    EXPECT_TRUE(driver.Call<bool>([] {
      auto* qbox = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
      return qbox && qbox->textFormat() == Qt::PlainText && qbox->text() == "<b>not bold</b>";
    }));
    driver.AnswerMessageBox();
    EXPECT_TRUE(driver.WaitForNoModal());
  });
}

TEST_F(LayerTest, ClassicLookAndScreenshotsOfEveryKindOfWindow) {
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("windows"));
  Run(false, [&](Driver& driver, TTestApp& app) {
    ASSERT_TRUE(driver.Screenshot(gui::automation::Shot::Main, temp_.Path("main.png")));
    Command(driver, app, cmDialog);
    ModalState dialog = driver.WaitForModal("Test dialog");
    ASSERT_TRUE(dialog.IsDialog());
    ASSERT_TRUE(driver.Screenshot(gui::automation::Shot::Modal, temp_.Path("dialog.png")));
    driver.CallVoid([] { gui::ShowHelpOnHelp(); });
    ASSERT_TRUE(driver.WaitFor([] { return gui::automation::Help().topic == gui::kHelpOnHelp; }));
    ASSERT_TRUE(driver.Screenshot(gui::automation::Shot::Help, temp_.Path("help.png")));
    driver.CallVoid(gui::QuitHelp);
    EXPECT_FALSE(driver.Screenshot(gui::automation::Shot::Help, temp_.Path("none.png")));
    driver.PressButton(win::IDCANCEL);
    EXPECT_TRUE(driver.WaitForNoModal());
    QImage dialogShot(QString::fromStdString(temp_.Path("dialog.png")));
    EXPECT_EQ(dialogShot.size(), dialog.client);
    // more than the background: the controls are drawn
    std::set<QRgb> colours;
    for (int y = 0; y < dialogShot.height(); y += 2) {
      for (int x = 0; x < dialogShot.width(); x += 2) colours.insert(dialogShot.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 3u);
    EXPECT_FALSE(QImage(QString::fromStdString(temp_.Path("main.png"))).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString(temp_.Path("help.png"))).isNull());
  });
}

// --- help on menu items

// A layer that gives help by menu item, as one with a help table of item identifiers
// (popups included) does.
class MenuHelpSink : public gui::EventSink {
 public:
  bool takeHelp = true;
  std::vector<int> helpItems;
  std::vector<int> commands;
  int menuIdles = 0;

  bool MenuHelpKey(int item) override {
    helpItems.push_back(item);
    return takeHelp;
  }
  void Command(int id) override { commands.push_back(id); }
  void EnterIdle(gui::IdleSource source) override {
    if (source == gui::IdleSource::Menu) ++menuIdles;
  }
  void Destroyed() override { gui::Quit(0); }
};

constexpr int kFilePopup = 1001, kOpenItem = 1003, kMorePopup = 1020, kInnerItem = 1021, kHelpPopup = 1005,
              kIndexItem = 1006, kF1Command = 9;

int RunMenuWindow(MenuHelpSink& sink, const std::function<void(Driver&)>& script) {
  using gui::MenuItem;
  return gui::RunScripted(
      [&] {
        gui::MainWindow window(&sink);
        window.SetTitle("Menu window");
        window.SetMenu({
            {"&File", kFilePopup, {{"&Open\tCtrl+O", kOpenItem, {}}, {"&More", kMorePopup, {{"&Inner", kInnerItem, {}}}}}},
            {"&Help", kHelpPopup, {{"&Index", kIndexItem, {}}}},
        });
        window.SetAccelerators({{Qt::Key_F1, 0, kF1Command}});
        window.Show(gui::ShowState::Normal);
        return gui::RunLoop();
      },
      [&](Driver& driver) {
        driver.WaitFor([] { return gui::automation::Main().visible; });
        script(driver);
      });
}

TEST(MenuHelp, F1InAnOpenMenuTellsTheLayerTheHighlightedItem) {
  StartEngine();
  const std::pair<int, int> cases[] = {
      {kOpenItem, kOpenItem},     // a command
      {kIndexItem, kIndexItem},   // a command of another popup
      {kMorePopup, kMorePopup},   // a popup inside a popup
      {kFilePopup, kFilePopup},   // a popup of the bar with none of its items highlighted
      {kHelpPopup, kHelpPopup},
  };
  for (bool take : {true, false}) {
    SCOPED_TRACE(take ? "the layer takes the key" : "the layer leaves the key to the menu");
    MenuHelpSink sink;
    sink.takeHelp = take;
    std::vector<int> expectedItems;
    RunMenuWindow(sink, [&](Driver& driver) {
      for (const auto& [open, item] : cases) {
        SCOPED_TRACE("item " + std::to_string(open));
        ASSERT_TRUE(driver.OpenMenu(open));
        ASSERT_TRUE(driver.WaitFor([item = item] { return gui::automation::Main().highlighted == item; }));
        int idlesBefore = driver.Call<int>([&] { return sink.menuIdles; });
        driver.PressKey(Qt::Key_F1);
        expectedItems.push_back(item);
        ASSERT_TRUE(driver.WaitFor([&] { return sink.helpItems.size() == expectedItems.size(); }));
        EXPECT_EQ(driver.Call<int>([&] { return sink.helpItems.back(); }), item);
        if (take) {
          // the menu has ended and the key went no further
          EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().menuOpen; }));
          EXPECT_EQ(driver.Main().highlighted, 0);
          EXPECT_EQ(driver.Call<int>([&] { return sink.menuIdles; }), idlesBefore);
        } else {
          // the menu had the key, reported its idle and still waits
          EXPECT_TRUE(driver.WaitFor([&] { return sink.menuIdles > idlesBefore; }));
          EXPECT_TRUE(driver.Main().menuOpen);
          driver.CallVoid([] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
              if (auto* main = dynamic_cast<gui::MainWindow*>(w)) main->CloseMenu();
            }
          });
          EXPECT_TRUE(driver.WaitFor([] { return !gui::automation::Main().menuOpen; }));
        }
      }
      // no command was carried out, not even the F1 accelerator
      EXPECT_TRUE(driver.Call<bool>([&] { return sink.commands.empty(); }));
    });
  }
}

// A menu item is named as the menu draws it without its key column, which is its shortcut;
// the item is the menu's own child, and an item that opens a popup holds the popup.
TEST(MenuAccessibility, AnItemIsNamedWithoutItsKeyTextWhichIsItsShortcut) {
  StartEngine();
  MenuHelpSink sink;
  RunMenuWindow(sink, [&](Driver& driver) {
    driver.CallVoid([] {
      gui::MainWindow* main = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<gui::MainWindow*>(w)) main = window;
      }
      ASSERT_NE(main, nullptr);
      QAccessibleInterface* open = QAccessible::queryAccessibleInterface(main->ActionOf(kOpenItem));
      ASSERT_NE(open, nullptr);
      EXPECT_EQ(open->role(), QAccessible::MenuItem);
      EXPECT_EQ(open->text(QAccessible::Name), "Open");
      EXPECT_EQ(open->text(QAccessible::Accelerator), "Ctrl+O");
      EXPECT_EQ(open->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                (QStringList{"Alt+O", "Ctrl+O"}));
      QAccessibleInterface* menu = open->parent();
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu->object(), static_cast<QObject*>(main->PopupOf(kOpenItem)));
      EXPECT_EQ(menu->child(menu->indexOfChild(open)), open);
      QAccessibleInterface* more = QAccessible::queryAccessibleInterface(main->ActionOf(kMorePopup));
      EXPECT_EQ(more->text(QAccessible::Name), "More");
      EXPECT_EQ(more->text(QAccessible::Accelerator), "");
      ASSERT_EQ(more->childCount(), 1);
      EXPECT_EQ(more->child(0)->role(), QAccessible::PopupMenu);
      EXPECT_EQ(more->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
    });
  });
}

// Alt alone highlights the bar's first popup without opening it. F1 there is help on that
// popup for a layer that takes it; otherwise it stays the window's accelerator.
TEST(MenuHelp, F1WithOnlyTheBarHighlightedIsHelpOnItsPopupOrTheAccelerator) {
  StartEngine();
  for (bool take : {true, false}) {
    SCOPED_TRACE(take ? "the layer takes the key" : "the layer leaves the key");
    MenuHelpSink sink;
    sink.takeHelp = take;
    RunMenuWindow(sink, [&](Driver& driver) {
      driver.PressKey(Qt::Key_Alt, gui::kAlt);
      ASSERT_TRUE(driver.WaitFor([] {
        gui::automation::MainWindowState main = gui::automation::Main();
        return main.highlighted == kFilePopup && !main.menuOpen;
      }));
      driver.PressKey(Qt::Key_F1);
      ASSERT_TRUE(driver.WaitFor([&] { return sink.helpItems.size() == 1; }));
      EXPECT_EQ(driver.Call<int>([&] { return sink.helpItems.front(); }), kFilePopup);
      if (take) {
        EXPECT_TRUE(driver.WaitFor([] { return gui::automation::Main().highlighted == 0; }));
        EXPECT_TRUE(driver.Call<bool>([&] { return sink.commands.empty(); }));
      } else {
        EXPECT_TRUE(driver.WaitFor([&] { return sink.commands == std::vector<int>{kF1Command}; }));
      }
      EXPECT_EQ(driver.Call<int>([&] { return sink.menuIdles; }), 0);
    });
  }
}

TEST(LocalService, AnswersLinesAndRefusesOverlongRequests) {
  StartEngine();
  test::TempDir dir;
  gui::LocalService service;
  ASSERT_TRUE(service.Listen(dir.Path("svc"), [](const std::string& request) { return "echo " + request; }));
  std::string reply;
  // The service answers on the loop, so the asking runs on a thread of its own.
  // The asker's results are read once it is done (and joined).
  bool asked = false, overlong = true, missing = true;
  std::atomic<bool> done{false};
  std::thread asker([&] {
    asked = gui::AskLocalService(dir.Path("svc"), "hello", reply);
    overlong = gui::AskLocalService(dir.Path("svc"), std::string(gui::kLocalLineLimit + 5, 'x'), reply);
    missing = gui::AskLocalService(dir.Path("nothing"), "hello", reply);
    done = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  asker.join();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(overlong);
  EXPECT_FALSE(missing);
}

}  // namespace
