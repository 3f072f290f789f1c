// The framework on the headless screen: colours, the status line, dialogs and their
// controls, the message box, the menu bar and the Alt-key latch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dos/keyboard.h"
#include "platform/tv/alt_latch.h"
#include "platform/tv/controls.h"
#include "platform/tv/headless_backend.h"
#include "platform/tv/msgbox.h"
#include "platform/tv/program.h"
#include "platform/tv/window.h"

namespace {

using ::testing::HasSubstr;

constexpr tv::ushort cmFirst = 200, cmSecond = 201;

tv::TStatusLine* TwoContextStatusLine(tv::TRect r) {
  r.a.y = r.b.y - 1;
  return new tv::TStatusLine(r, {tv::TStatusDef{5, 9, {{"~F5~=First", tv::kbF5, cmFirst}, {"~F6~=Second", tv::kbF6, cmSecond}}},
                                 tv::TStatusDef{0, 0xFFFF, {{"~F3~=Quit", tv::kbF3, tv::cmQuit}}}});
}

// A program that notes the commands that reach it.
class Recorder : public tv::TApplication {
 public:
  explicit Recorder(tv::TBackend& b)
      : tv::TApplication(b, tv::TProgInit{TwoContextStatusLine, tv::TProgram::initMenuBar, tv::TProgram::initDeskTop}) {}
  void handleEvent(tv::TEvent& e) override {
    tv::TApplication::handleEvent(e);
    if (e.what == tv::evCommand) {
      commands.push_back(e.message.command);
      clearEvent(e);
    }
  }
  std::vector<tv::ushort> commands;
};

TEST(Colours, MapThroughEveryOwnersPalette) {
  tv::THeadlessBackend screen;
  tv::TApplication app(screen, tv::TProgInit{tv::TProgram::initStatusLine, tv::TProgram::initMenuBar,
                                             tv::TProgram::initDeskTop});
  auto* dialog = new tv::TDialog(tv::TRect(0, 0, 20, 6), "D");
  auto* text = new tv::TStaticText(tv::TRect(1, 1, 10, 2), "x");
  dialog->insert(text);
  tv::TProgram::deskTop->insert(dialog);
  EXPECT_EQ(text->getColor(1), 0x70);  // static text -> dialog 6 -> application 37
  auto* window = new tv::TWindow(tv::TRect(0, 0, 20, 6), "W", 0);
  tv::TProgram::deskTop->insert(window);
  EXPECT_EQ(window->frame->getColor(3), 0x1F);  // active frame -> blue window 2 -> 9
  window->palette = tv::wpCyanWindow;
  EXPECT_EQ(window->frame->getColor(3), 0x3F);
  EXPECT_EQ(text->mapColor(0), tv::kErrorAttr);
  EXPECT_EQ(text->mapColor(2), tv::kErrorAttr);  // beyond the static text's palette
}

TEST(StatusLine, FollowsTheTopViewAndDisabledCommands) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  std::string outer, inner;
  tv::TScreen innerCells;
  screen.then([&] { outer = screen.row(24); });
  screen.then([&] {
    auto* dialog = new tv::TDialog(tv::TRect(10, 5, 40, 10), "D");
    dialog->helpCtx = 7;
    tv::TView::disableCommand(cmSecond);
    screen.then([&] {
      inner = screen.row(24);
      innerCells = screen.screen();
    });
    screen.keys({tv::kbF6, tv::kbF5, tv::kbEsc});
    tv::TProgram::deskTop->execView(dialog);
    delete dialog;
    tv::TView::enableCommand(cmSecond);
  });
  screen.key(tv::kbF6);
  screen.key(tv::kbF3);
  app.run();
  EXPECT_EQ(outer.substr(0, 11), " F3=Quit   ");
  EXPECT_EQ(inner.substr(0, 24), " F5=First  F6=Second    ");
  // Inside the dialog F6 is shown disabled; F5 went to the dialog, which left it.
  EXPECT_EQ(innerCells.at(2, 24).attr, 0x74);   // the key letter of an enabled item
  EXPECT_EQ(innerCells.at(12, 24).attr, 0x78);  // the disabled item
  // Back on the main screen (context 0) F6 has no binding: nothing reaches the program.
  EXPECT_EQ(app.commands, (std::vector<tv::ushort>{}));
  EXPECT_FALSE(screen.ranDry());
}

TEST(Dialog, TabOrderInputLineAndButtons) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(5, 3, 45, 12), "Edit");
  auto* input = new tv::TInputLine(tv::TRect(2, 2, 20, 3), 5);
  auto* boxes = new tv::TCheckBoxes(tv::TRect(2, 4, 20, 6), {"~O~ne", "~T~wo"});
  auto* radios = new tv::TRadioButtons(tv::TRect(21, 4, 38, 6), {"~L~eft", "~R~ight"});
  dialog->insert(input);
  dialog->insert(new tv::TLabel(tv::TRect(2, 1, 12, 2), "~N~ame", input));
  dialog->insert(boxes);
  dialog->insert(radios);
  dialog->insert(new tv::TButton(tv::TRect(2, 6, 14, 8), "O~K~", tv::cmOK, tv::bfDefault));
  dialog->resetCurrent();
  screen.text("abcdefg");  // five characters at most
  screen.keys({tv::kbLeft, tv::kbBack, tv::kbTab, tv::kbSpace, tv::kbDown, tv::kbSpace, tv::kbTab, tv::kbDown,
               tv::altCode('N'), tv::kbHome, tv::charKey('>'), tv::kbEnter});
  tv::ushort result = tv::TProgram::deskTop->execView(dialog);
  EXPECT_EQ(result, tv::cmOK);
  EXPECT_EQ(input->text(), ">abce");
  EXPECT_EQ(boxes->value, 0x3);
  EXPECT_EQ(radios->value, 1);
  delete dialog;
}

TEST(Dialog, LabelLetterAloneSelectsItsLineUnlessTheFocusTakesText) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(5, 3, 45, 12), "Edit");
  auto* input = new tv::TInputLine(tv::TRect(12, 2, 30, 3), 20);
  dialog->insert(input);
  dialog->insert(new tv::TLabel(tv::TRect(2, 2, 12, 3), "~N~ame", input));
  auto* other = new tv::TInputLine(tv::TRect(12, 4, 30, 5), 20);
  dialog->insert(other);
  dialog->insert(new tv::TButton(tv::TRect(2, 6, 14, 8), "O~K~", tv::cmOK, tv::bfDefault));
  dialog->resetCurrent();
  // On the button the letter alone selects the line; there, letters are typed; from the
  // other line only Alt+N gets back.
  screen.keys({tv::kbTab, tv::kbTab, tv::charKey('n'), tv::charKey('n'), tv::kbTab, tv::charKey('n'),
               tv::altCode('N'), tv::charKey('m'), tv::kbTab, tv::kbTab, tv::kbEnter});
  EXPECT_EQ(tv::TProgram::deskTop->execView(dialog), tv::cmOK);
  EXPECT_EQ(input->text(), "m");  // its "n" was selected on getting the focus, and typed over
  EXPECT_EQ(other->text(), "n");
  delete dialog;
}

// A line scrolled to the end of a long text shows a short one from its start once the
// long one is typed over or rubbed out: no first character hidden behind the arrow.
TEST(Dialog, InputLineScrollsBackWhenItsTextGetsShort) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(5, 3, 45, 12), "Edit");
  auto* input = new tv::TInputLine(tv::TRect(2, 2, 14, 3), 256);  // ten characters shown
  dialog->insert(input);
  dialog->insert(new tv::TButton(tv::TRect(2, 6, 14, 8), "O~K~", tv::cmOK, tv::bfDefault));
  dialog->resetCurrent();
  input->setText(std::string(40, 'a'));  // all selected, scrolled to its end
  std::string typedOver, rubbedOut;
  const int row = 1 + 3 + 2;  // the line's row on the screen, below the menu bar
  screen.text("fifo");
  screen.then([&] { typedOver = screen.row(row).substr(7, 12); });
  screen.text(std::string(30, 'b'));
  for (int i = 0; i < 29; ++i) screen.key(tv::kbBack);
  screen.then([&] { rubbedOut = screen.row(row).substr(7, 12); });
  screen.key(tv::kbEnter);
  EXPECT_EQ(tv::TProgram::deskTop->execView(dialog), tv::cmOK);
  EXPECT_EQ(typedOver, " fifo       ");
  EXPECT_EQ(rubbedOut, " fifob      ");
  delete dialog;
}

TEST(MessageBox, GeometryAndButtons) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  tv::TScreen cells;
  screen.then([&] { cells = screen.screen(); });
  screen.key(tv::kbTab);
  screen.key(tv::kbEnter);
  tv::ushort result = tv::messageBoxRect(tv::TRect(10, 4, 70, 17), "Line one\nLine two", tv::mfConfirmation | tv::mfYesButton | tv::mfNoButton);
  EXPECT_EQ(result, tv::cmNo);  // Tab moved from Yes to No
  // The desktop starts on row 1 of this program: the box's top line is row 5.
  EXPECT_THAT(cells.row(5), HasSubstr(" Confirm "));
  EXPECT_EQ(cells.row(7, 13, 8), "Line one");
  EXPECT_EQ(cells.row(8, 13, 8), "Line two");
  // Two buttons of 16 with 2 between them, centred: 60 - 34 = 26, so they start at 13.
  int left = 10 + 13;
  EXPECT_EQ(cells.row(15, left + 6, 3), "Yes");
  EXPECT_EQ(cells.row(15, left + 18 + 6, 2), "No");

  screen.key(tv::kbEsc);
  EXPECT_EQ(tv::messageBoxRect(tv::TRect(10, 4, 70, 17), "x", tv::mfOKButton), tv::cmCancel);
}

TEST(MenuBar, HotKeyAndShortcut) {
  tv::THeadlessBackend screen;
  struct App : Recorder {
    explicit App(tv::TBackend& b) : Recorder(b) {
      remove(tv::TProgram::menuBar);
      delete tv::TProgram::menuBar;
      tv::TProgram::menuBar = new tv::TMenuBar(
          tv::TRect(0, 0, 80, 1),
          {tv::subMenu("~F~ile", 0, 0, {tv::menuItem("~F~irst", cmFirst, tv::kbNoKey, 0), tv::menuLine(),
                                       tv::menuItem("~S~econd", cmSecond, tv::kbF6, 0, "F6")})});
      insert(tv::TProgram::menuBar);
    }
  } app(screen);
  std::string pulled;
  screen.key(tv::altCode('F'));
  screen.then([&] { pulled = screen.screen().text(); });
  screen.keys({tv::kbDown, tv::kbEnter, tv::kbF6, tv::altCode('F'), tv::charKey('f'), tv::kbF3});
  app.run();
  EXPECT_THAT(pulled, HasSubstr("│ First        │"));
  EXPECT_THAT(pulled, HasSubstr("├──────────────┤"));
  EXPECT_THAT(pulled, HasSubstr("│ Second    F6 │"));
  EXPECT_EQ(app.commands, (std::vector<tv::ushort>{cmSecond, cmSecond, cmFirst}));
}

TEST(AltLatch, StuffsF10OncePerPress) {
  tv::THeadlessBackend keyboard;
  std::uint8_t shift = 0;
  tv::TAltKeyLatch latch([&] { return shift; });
  auto stuffed = [&] {
    int n = 0;
    tv::TEvent e;
    while (keyboard.getEvent(e, false)) n += e.keyDown.keyCode == tv::kbF10;
    return n;
  };
  latch.onKeyboardInterrupt(keyboard);
  EXPECT_EQ(stuffed(), 0);
  shift = dos::kShiftAlt;
  latch.onKeyboardInterrupt(keyboard);
  latch.onKeyboardInterrupt(keyboard);  // held: the key repeats
  EXPECT_EQ(stuffed(), 1);
  shift = dos::kShiftAlt | dos::kShiftLeft;
  latch.onKeyboardInterrupt(keyboard);
  EXPECT_EQ(stuffed(), 0);
  shift = 0;
  latch.onKeyboardInterrupt(keyboard);
  EXPECT_FALSE(latch.latched());
  shift = dos::kShiftAlt;
  latch.onKeyboardInterrupt(keyboard);
  EXPECT_EQ(stuffed(), 1);
}

TEST(Screen, CodePage437AsUnicode) {
  EXPECT_EQ(tv::cp437ToUtf8(std::string("\xB0\xC9\xCD\xBB\xFE\x01 A", 8)), "░╔═╗■☺ A");
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(tv::unicodeToCp437(tv::cp437ToUnicode(static_cast<std::uint8_t>(b))), b);
}

TEST(HeadlessBackend, TypedAheadKeysArePendingScriptKeysAreNot) {
  tv::THeadlessBackend screen;
  screen.key(tv::kbF1);
  screen.typeAhead(tv::kbF2);
  tv::TEvent e;
  ASSERT_TRUE(screen.getEvent(e, false));
  EXPECT_EQ(e.keyDown.keyCode, tv::kbF2);
  EXPECT_FALSE(screen.getEvent(e, false));
  ASSERT_TRUE(screen.getEvent(e, true));
  EXPECT_EQ(e.keyDown.keyCode, tv::kbF1);
  ASSERT_TRUE(screen.getEvent(e, true));  // the script is over: the program is told to quit
  EXPECT_EQ(e.message.command, tv::cmQuit);
  EXPECT_TRUE(screen.ranDry());
}

}  // namespace

namespace {

// A modal view that takes no cmQuit, left waiting when the script is over: the test
// that forgot its keys fails with what was on the screen, it does not end the program.
TEST(HeadlessBackend, AScriptThatRunsDryFailsWithTheScreenShown) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(10, 5, 40, 12), "Waiting for a key");
  std::string message;
  try {
    tv::TProgram::deskTop->execView(dialog);
  } catch (const tv::ScriptRanDry& dry) {
    message = dry.what();
  }
  delete dialog;
  EXPECT_TRUE(screen.ranDry());
  EXPECT_THAT(message, HasSubstr("script ran out while the program still waited for input"));
  EXPECT_THAT(message, HasSubstr("Waiting for a key"));
}

TEST(Window, DraggedByItsTopLineAndClosedByItsIcon) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(10, 5, 40, 12), "Drag me");
  // The desktop starts on screen row 1: the dialog's top line is row 6.
  screen.mouse(tv::evMouseDown, {20, 6});
  screen.mouse(tv::evMouseMove, {25, 9});
  screen.mouse(tv::evMouseUp, {25, 9});
  tv::TPoint moved;
  screen.then([&] { moved = dialog->origin; });
  // The close icon is at column 3 of the top line, now at 15 + 3 on row 9.
  screen.click({18, 9});
  tv::ushort result = tv::TProgram::deskTop->execView(dialog);
  EXPECT_EQ(moved, (tv::TPoint{15, 8}));
  EXPECT_EQ(result, tv::cmCancel);
  EXPECT_FALSE(screen.ranDry());
  delete dialog;
}

TEST(Window, ButtonsPressedByTheMouse) {
  tv::THeadlessBackend screen;
  Recorder app(screen);
  auto* dialog = new tv::TDialog(tv::TRect(10, 5, 40, 12), "Buttons");
  dialog->insert(new tv::TButton(tv::TRect(2, 3, 14, 5), "O~K~", tv::cmOK, tv::bfDefault));
  dialog->insert(new tv::TButton(tv::TRect(15, 3, 27, 5), "~N~o", tv::cmNo, tv::bfNormal));
  screen.click({10 + 20, 1 + 5 + 3});  // on "No"
  EXPECT_EQ(tv::TProgram::deskTop->execView(dialog), tv::cmNo);
  screen.key(tv::altCode('K'));
  EXPECT_EQ(tv::TProgram::deskTop->execView(dialog), tv::cmOK);
  delete dialog;
}

}  // namespace
