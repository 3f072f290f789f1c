// The DOS administrator's shell: layout, status line, keys help, F3, the first
// argument, palettes, the Alt key and Shell to DOS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "guardd/browser.h"
#include "guardd/commands.h"
#include "guardd/guard_app.h"
#include "guardd/guard_dialog.h"
#include "guardd/program_state.h"
#include "platform/tv/program.h"
#include "tests/guardd/guardd_harness.h"
#include "tests/support/printers.h"

namespace guardd_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The constant is compared with text that has gone through Trimmed, so it keeps its leading blank
// but no trailing ones.
constexpr char kMainStatus[] = " F1=Help  F2=Keys help  F3=Exit  F10=Menu";

// Only trailing blanks are cut, because leading ones are part of the layout under test, as in "
// File  Password  Help". An empty or all-blank row gives an empty string.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A test first queues its steps on screen (keys, captures, callbacks) and then calls Run, which
// plays them against the real program. The variables that the steps fill hold their results only
// after Run has returned, so the expectations on them come last.
class ShellTest : public GuardHarness {};

TEST_F(ShellTest, MainScreenLayout) {
  std::string shown;
  tv::TScreen cells;
  // The picture has to be copied in a step, while the main screen is up. After Run the program has
  // already shut down.
  screen.then([&] { cells = screen.screen(); });
  EXPECT_EQ(Run(), 0);  // the script ends, the program is sent cmQuit

  // Title centred on row 0 in entry 62 of the colour palette (yellow on blue).
  std::string title = "Vigilor/DOS Administrator";
  // The title has 25 characters, so it starts at column (80 - 25) / 2 = 27 and leaves 28 blanks on
  // its right.
  int column = (80 - static_cast<int>(title.size())) / 2;
  EXPECT_EQ(cells.row(0), std::string(static_cast<std::size_t>(column), ' ') + title +
                              std::string(static_cast<std::size_t>(80 - column - title.size()), ' '));
  // The whole row carries the title's attribute, the blanks on both sides included.
  for (int x = 0; x < 80; ++x) EXPECT_EQ(cells.at(x, 0).attr, 0x1E) << x;
  EXPECT_EQ(Trimmed(cells.row(1)), "  File  Password  Help");
  // Row 1 starts with two blanks, so column 2 is the F of File and column 3 the plain letter after
  // it.
  EXPECT_EQ(cells.at(2, 1).attr, 0x74);  // the highlighted letter, entry 4
  EXPECT_EQ(cells.at(3, 1).attr, 0x70);
  // The desktop fills rows 2 to 23 with the code page 437 shade character, one byte a cell, so a
  // clean row is 80 equal bytes.
  for (int y = 2; y < 24; ++y) EXPECT_EQ(cells.row(y), std::string(80, '\xB0')) << y;
  EXPECT_EQ(Trimmed(cells.row(24)), kMainStatus);
  EXPECT_FALSE(cells.cursorVisible);
}

TEST_F(ShellTest, FollowsTheScreenSize) {
  tv::TScreen resized;
  // The resize is one step and the picture another, so the program gets to handle the new size
  // before it is looked at.
  screen.then([&] { screen.setSize(100, 30); });
  screen.then([&] { resized = screen.screen(); });
  EXPECT_EQ(Run(), 0);
  // These two stop the test on a wrong size, since the row numbers used below exist only on a
  // screen of 30 rows.
  ASSERT_EQ(resized.width(), 100);
  ASSERT_EQ(resized.height(), 30);
  EXPECT_EQ(resized.row(0, (100 - 25) / 2, 25), "Vigilor/DOS Administrator");
  EXPECT_EQ(Trimmed(resized.row(1)), "  File  Password  Help");
  // With 30 rows the status line moves to row 29, and row 28 is the last one of the desktop.
  EXPECT_EQ(resized.row(28), std::string(100, '\xB0'));
  EXPECT_EQ(Trimmed(resized.row(29)), kMainStatus);
}

// A dialog of a help context, run from the desktop: the status line it brings.
struct ContextCase {
  tv::ushort helpContext;
  const char* status;
  friend void PrintTo(const ContextCase& c, std::ostream* out) { *out << "help context " << c.helpContext; }
};

class StatusLineTest : public GuardHarness, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(StatusLineTest, ShowsTheDefinitionOfTheTopView) {
  std::string status;
  // The step queues further steps and then enters execView, which returns only when the dialog
  // ends. So they must be queued before that call, and they must be played before the F3 that is
  // already waiting outside, or the dialog would end before its status line was read.
  screen.then([&] {
    auto* dialog = new guardd::TGuardDialog(tv::TRect(10, 5, 50, 12), "Test");
    dialog->helpCtx = GetParam().helpContext;
    screen.then([&] { status = Trimmed(tv::cp437ToUtf8(screen.row(24))); });
    screen.key(tv::kbEsc);
    tv::TProgram::deskTop->execView(dialog);
    // execView takes the dialog off the desktop again but does not destroy it, so the caller
    // deletes it.
    delete dialog;
  });
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, StatusLineTest,
    ::testing::Values(ContextCase{0, " No hot keys available."}, ContextCase{1, " F1=Help  F2=Keys help  F3=Exit"},
                      ContextCase{2, " No hot keys available."},
                      ContextCase{3, " F1=Help  F2=Keys help  F3=Exit  F4=Find  F5=Next  Esc=Return"},
                      ContextCase{12, " F1=Help  F2=Keys help  F3=Exit"},
                      ContextCase{13, kMainStatus}, ContextCase{14, " F1=Help  F2=Keys help  F3=Exit"},
                      ContextCase{19, " F1=Help  F2=Keys help  F3=Exit"},
                      ContextCase{20, " No hot keys available."}),
    [](const auto& info) { return "HelpContext" + std::to_string(info.param.helpContext); });

// The function is called directly, without a screen or a running program.
TEST(KeysHelpText, ByHelpContext) {
  const char* hotKeys =
      "The available hot keys are:\n   Alt+F = File menu pull-down\n   Alt+P = Password menu pull-down\n"
      "   Alt+H = Help menu pull-down";
  const char* dialogs =
      "The available keys are:\n   Enter = Push selected or default button\n"
      "   Tab   = move focus to next button, box, or group.\n"
      "   arrow = move cursor within a box or group of buttons\n"
      "   Spacebar selects box or line under cursor.\n";
  // Context 0 is the one case here with no text at all, so a caller has to be ready for a null
  // pointer.
  EXPECT_EQ(guardd::KeysHelpText(0), nullptr);
  EXPECT_STREQ(guardd::KeysHelpText(3), "Use the Esc key or the close icon to close this browse window and return.");
  EXPECT_STREQ(guardd::KeysHelpText(12),
               "Type your search string, and then press Enter. You can also use Esc or the Close icon to cancel "
               "the search, or you can use the Tab key to move through the buttons.");
  for (tv::ushort context : {14, 15, 16, 17, 18, 19}) EXPECT_STREQ(guardd::KeysHelpText(context), dialogs) << context;
  // Contexts without a text of their own fall back to the hot keys, even one as far out as 100.
  // That includes 2 and 20, whose status line says that no hot keys are available.
  for (tv::ushort context : {1, 2, 13, 20, 100}) EXPECT_STREQ(guardd::KeysHelpText(context), hotKeys) << context;
}

TEST_F(ShellTest, F2ShowsTheKeysHelpOfWhereTheUserIs) {
  // The help file must exist for the F1 further down to have something to show in the browse
  // window.
  programDir.Write("VIGDOS10.HLP", "Help text\n");
  std::string onDesktop, inDialog, inBrowser, inSearch, inSearchAgain;
  screen.key(tv::kbF2);
  Capture(onDesktop);
  screen.key(tv::kbEnter);
  screen.then([&] {
    auto* dialog = new guardd::TGuardDialog(tv::TRect(10, 5, 50, 12), "Test");
    dialog->helpCtx = guardd::hcProfileDialog;
    screen.key(tv::kbF2);
    Capture(inDialog);
    // Enter closes the keys help box and Esc then closes the dialog under it. Without the Esc,
    // execView would not return and the steps queued after this one would go to the dialog.
    screen.keys({tv::kbEnter, tv::kbEsc});
    tv::TProgram::deskTop->execView(dialog);
    delete dialog;
  });
  screen.key(tv::kbF1);  // the help of the application, in the browse window
  screen.key(tv::kbF2);
  Capture(inBrowser);
  // Enter closes the help box, F4 opens the search dialog over the browse window, and F2 asks for
  // help again from there.
  screen.keys({tv::kbEnter, tv::kbF4, tv::kbF2});
  Capture(inSearch);
  screen.keys({tv::kbEnter, tv::kbF2});  // after a box the search dialog is still current
  Capture(inSearchAgain);
  // The windows are undone from the top: the help box, the search dialog, the browse window, then
  // the program.
  screen.keys({tv::kbEnter, tv::kbEsc, tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // The script must not have run out, which shows that the program ended by F3 and not by the
  // cmQuit sent at the end of a script.
  EXPECT_FALSE(screen.ranDry());
  EXPECT_THAT(onDesktop, HasSubstr("The available hot keys are:"));
  EXPECT_THAT(onDesktop, HasSubstr("   Alt+H = Help menu pull-down"));
  EXPECT_THAT(inDialog, HasSubstr("   Tab   = move focus to next button, box, or group."));
  EXPECT_THAT(MessageBoxText(inBrowser),
              "Use the Esc key or the close icon to close this browse window and return.");
  EXPECT_THAT(MessageBoxText(inSearch), StartsWith("Type your search string, and then press Enter."));
  EXPECT_THAT(MessageBoxText(inSearchAgain), StartsWith("Type your search string, and then press Enter."));
}

TEST_F(ShellTest, F3EndsTheProgramFromADialogInsideABrowseWindow) {
  programDir.Write("admingd.lst", "Guide\n");
  // Help menu, Administrator's guide; F4 opens the search dialog; F3 there ends all.
  screen.keys({tv::altCode('H'), tv::kbDown, tv::kbEnter, tv::kbF4});
  std::string search;
  Capture(search);
  screen.key(tv::kbF3);
  screen.key(tv::kbEsc);  // must not be needed: left over when the program ends
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());
  // Exactly the Esc is left, so the one F3 closed the search dialog, the browse window and the
  // program.
  EXPECT_EQ(screen.stepsLeft(), 1u);
  EXPECT_THAT(search, HasSubstr("Search string"));
  // The browse window's title stays visible behind the dialog; its count matches the single line
  // written above.
  EXPECT_THAT(search, HasSubstr("admingd.lst *** 1 lines"));
}

TEST_F(ShellTest, FileExitEndsTheProgram) {
  screen.keys({tv::altCode('F'), tv::charKey('x')});
  // As in the F3 test, this key must stay unused: it is the step left over when x has picked Exit
  // and the program is gone.
  screen.key(tv::kbEsc);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());
  EXPECT_EQ(screen.stepsLeft(), 1u);
}

TEST_F(ShellTest, MenusOpenByHotKeyAndShowTheirItems) {
  std::string file, password, help;
  screen.key(tv::altCode('F'));
  Capture(file);
  // The File menu is closed first, so that Alt+P starts from the main screen and not from inside
  // an open menu.
  screen.keys({tv::kbEsc, tv::kbEsc, tv::altCode('P')});
  Capture(password);
  // Right moves from the open Password menu to its neighbour, which opens in its place.
  screen.key(tv::kbRight);
  Capture(help);
  screen.keys({tv::kbEsc, tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // The items are matched together with both frame edges, so a wrong menu width fails as well as a
  // wrong text.
  EXPECT_THAT(file, HasSubstr("│ Open...        │"));
  EXPECT_THAT(file, HasSubstr("│ Shell to DOS   │"));
  EXPECT_THAT(file, HasSubstr("├────────────────┤"));
  EXPECT_THAT(file, HasSubstr("│ Exit        F3 │"));
  EXPECT_THAT(password, HasSubstr("│ New...         │"));
  EXPECT_THAT(password, HasSubstr("│ Determine...   │"));
  EXPECT_THAT(help, HasSubstr("│ General help            │"));
  EXPECT_THAT(help, HasSubstr("│ Administrator's guide   │"));
  EXPECT_THAT(help, HasSubstr("│ Product information     │"));
}

// After every resize each view is laid out again from its own rules: the desktop between
// menu bar and status line however small the screen was, a dialog at its own size in the
// middle of the desktop, inside it while the screen is small.
TEST_F(ShellTest, ResizeLaysEveryViewOutAgainFromItsOwnRules) {
  tv::TRect deskAfterTiny, dialogWhileSmall, dialogAfter;
  std::string shownAfter;
  // Two rows cannot hold title, menu bar and status line, let alone a desktop. Sizes derived from
  // the previous bounds would go wrong here, and the return to 25 rows would show it.
  screen.then([&] { screen.setSize(80, 2); });
  screen.then([&] { screen.setSize(80, 25); });
  screen.then([&] { deskAfterTiny = tv::TProgram::deskTop->getBounds(); });
  screen.keys({tv::altCode('F'), tv::kbEnter});  // File, Open...
  screen.then([&] { screen.setSize(40, 10); });
  screen.then([&] { dialogWhileSmall = tv::TProgram::deskTop->current->getBounds(); });
  screen.then([&] { screen.setSize(80, 25); });
  screen.then([&] {
    dialogAfter = tv::TProgram::deskTop->current->getBounds();
    shownAfter = screen.screen().text();
  });
  screen.keys({tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  // The lower right corner is exclusive: rows 2 to 23, between the menu bar on row 1 and the
  // status line on row 24.
  EXPECT_EQ(deskAfterTiny, tv::TRect(0, 2, 80, 24));
  // At 40 by 10 the desktop is 40 by 7. The dialog of 48 by 7 is wider than that, so it keeps its
  // size, starts at column 0 and runs out on the right.
  EXPECT_EQ(dialogWhileSmall, tv::TRect(0, 0, 48, 7));  // kept whole, at the desktop's corner
  // On the desktop of 80 by 22 the corner is (80 - 48) / 2 = 16 and (22 - 7) / 2 = 7, rounded
  // down.
  EXPECT_EQ(dialogAfter, tv::TRect(16, 7, 64, 14));      // centred again, at its size
  EXPECT_THAT(shownAfter, HasSubstr("╔═[■]═════════════ Open file ══════════════════╗"));
  EXPECT_THAT(shownAfter, HasSubstr("╚══════════════════════════════════════════════╝"));
}

TEST_F(ShellTest, FindNextIsDisabledOnTheMainScreen) {
  // The flag starts as true, so a step that was never played fails the test too.
  bool enabled = true;
  screen.then([&] { enabled = tv::TView::commandEnabled(guardd::cmFindNext); });
  Run();
  EXPECT_FALSE(enabled);
}

struct ArgumentCase {
  std::vector<std::string> arguments;
  bool showsHelp;
  bool traces;
  friend void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << "arguments";
    for (const std::string& a : c.arguments) *out << " " << test::Escaped(a);
  }
};

// The fixture combines the harness with one case of arguments, the text it should show and the
// trace file it should leave.
class ArgumentTest : public GuardHarness, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, OnlyTheFirstArgumentCounts) {
  programDir.Write("VIGDOS10.HLP", "General help text\n");
  std::string first;
  Capture(first);
  // One F3 is enough in each case, because it ends the program from the help window as well as
  // from the desktop.
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(GetParam().arguments), 0);
  EXPECT_EQ(first.find("General help text") != std::string::npos, GetParam().showsHelp);
  EXPECT_EQ(work.Has("trace.dat"), GetParam().traces);
}

// The last two cases hold the point: after "deBug" the "/?" is ignored, and after "x" the "debug"
// is. Letter case does not matter, and "?anything" counts by its first character.
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentTest,
                         ::testing::Values(ArgumentCase{{}, false, false}, ArgumentCase{{"/?"}, true, false},
                                           ArgumentCase{{"?anything"}, true, false},
                                           ArgumentCase{{"/h"}, false, false},
                                           ArgumentCase{{"DEBUG"}, false, true},
                                           ArgumentCase{{"deBug", "/?"}, false, true},
                                           ArgumentCase{{"x", "debug"}, false, false}));

TEST_F(ShellTest, DebugRunWritesTheTraceLines) {
  work.Write("trace.dat", "old contents\n");
  screen.keys({tv::altCode('F'), tv::charKey('x')});
  EXPECT_EQ(Run({"debug"}), 0);
  // The comparison is of the whole file, so the old contents must be replaced and not appended to.
  EXPECT_EQ(work.Read("trace.dat"), "Trace started.\nArguments processed\nDesktop prepared\nExecution complete\n");
}

TEST_F(ShellTest, RunWithoutDebugLeavesAnExistingTraceAlone) {
  work.Write("trace.dat", "old contents\n");
  screen.key(tv::kbF3);
  EXPECT_EQ(Run({"other"}), 0);
  EXPECT_EQ(work.Read("trace.dat"), "old contents\n");
}

// Each block is a count byte followed by that many attributes from the standard palette, 64 bytes
// with the default count. With a count below 62 the title's colour would not be in the block.
std::string PaletteBlocks(unsigned char titleColour, int blocks, int count = 63) {
  std::string file;
  for (int b = 0; b < blocks; ++b) {
    tv::TPalette p = tv::standardAppPalette(static_cast<tv::AppPalette>(b));
    // Entries count from 1 and the string from 0, so entry 62 is at index 61.
    p[61] = static_cast<char>(titleColour);
    file.push_back(static_cast<char>(count));
    file += p.substr(0, static_cast<std::size_t>(count));
  }
  return file;
}

struct PaletteCase {
  const char* name;
  std::string file;
  unsigned char titleAttribute;
  friend void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }
};

class PaletteTest : public GuardHarness, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteTest, PaletteFileSetsTheColours) {
  // An empty string in a case stands for no palette file, not for a file of length zero.
  if (!GetParam().file.empty()) programDir.Write("palette.vgd", GetParam().file);
  tv::uchar title = 0;
  screen.then([&] { title = screen.screen().at(0, 0).attr; });
  Run();
  EXPECT_EQ(title, GetParam().titleAttribute);
}

// The cut file keeps 40 bytes, the count and 39 entries, and so never reaches entry 62. In the
// last case the count is 0x40, or 64, one more than the 63 entries allowed, and the file is
// refused although its data is complete. Both keep the built-in 0x1E.
INSTANTIATE_TEST_SUITE_P(Files, PaletteTest,
                         ::testing::Values(PaletteCase{"none", "", 0x1E},
                                           PaletteCase{"three_full_blocks", PaletteBlocks(0x4F, 3), 0x4F},
                                           PaletteCase{"cut_in_the_colour_block", PaletteBlocks(0x4F, 1).substr(0, 40), 0x1E},
                                           PaletteCase{"count_above_63", std::string(1, '\x40') + std::string(64, '\x4F'), 0x1E}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, MonochromeScreenUsesTheMonochromePalette) {
  // The harness brings its own screen, so this test makes another backend and calls guardd::Run
  // itself. The options hold a pointer to it, so it must outlive the run.
  tv::THeadlessBackend mono(80, 25, tv::DisplayKind::Monochrome);
  // The first two blocks say 0x4F and only the third says 0x70, so the title's colour tells which
  // block was used.
  programDir.Write("palette.vgd", PaletteBlocks(0x4F, 2) + PaletteBlocks(0x70, 1));
  tv::uchar title = 0;
  mono.then([&] { title = mono.screen().at(0, 0).attr; });
  guardd::RunOptions options{&mono, programDir.path()};
  char name[] = "guardd";
  char* argv[] = {name, nullptr};
  guardd::Run(1, argv, options);
  EXPECT_EQ(title, 0x70);  // the third block is the monochrome palette
}

TEST_F(ShellTest, AltAloneOpensTheMenuOncePerPress) {
  tv::TScreen before, opened, afterRepeat;
  std::string password;
  screen.then([&] { before = screen.screen(); });
  screen.altPress();
  screen.then([&] { opened = screen.screen(); });
  // There is no altRelease between the two presses; that is what makes this one a repeat.
  screen.altPress();  // still held: the keyboard reports it again, nothing more is stuffed
  screen.then([&] { afterRepeat = screen.screen(); });
  screen.altRelease();
  screen.key(tv::altCode('P'));
  Capture(password);
  screen.keys({tv::kbEsc, tv::kbEsc, tv::kbF3});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());
  // " File " on row 1 in the menu's selected colour (entry 5) once the menu is active.
  EXPECT_EQ(before.at(1, 1).attr, 0x70);
  EXPECT_EQ(opened.at(1, 1).attr, 0x20);
  EXPECT_EQ(afterRepeat.at(1, 1).attr, 0x20);
  // An open File menu would cover row 3 with its items, so a clean desktop row proves that it is
  // only highlighted.
  EXPECT_EQ(opened.row(3), std::string(80, '\xB0'));  // highlighted, not pulled down
  EXPECT_THAT(password, HasSubstr("│ New...         │"));
}

TEST_F(ShellTest, StuffedF10DoesNothingInADialog) {
  std::string inDialog, after;
  screen.then([&] {
    auto* dialog = new guardd::TGuardDialog(tv::TRect(10, 5, 50, 12), "Test");
    dialog->helpCtx = guardd::hcProfileDialog;
    screen.altPress();
    screen.altRelease();
    Capture(inDialog);
    screen.key(tv::kbEsc);
    tv::ushort result = tv::TProgram::deskTop->execView(dialog);
    // The Esc must reach the dialog itself. Had Alt opened the menu, the key would have gone there
    // and the dialog would have stayed.
    EXPECT_EQ(result, tv::cmCancel);
    delete dialog;
  });
  Capture(after);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(screen.ranDry());
  EXPECT_THAT(inDialog, HasSubstr("Test"));
  EXPECT_THAT(after, Not(HasSubstr("Test")));
}

TEST_F(ShellTest, ShellToDosRunsTheInterpreterAndComesBack) {
  std::string marker = work.Path("shell-ran");
  // The script changes to the root directory on purpose, to test that the program is back in its
  // own directory afterwards. The marker therefore needs a full path.
  std::string script = programDir.Write("shell.sh", "#!/bin/sh\ncd /\necho ran > '" + marker + "'\n");
  // The script is started as a program and needs its execute permission.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* oldComspec = std::getenv("COMSPEC");
  // The value is copied because the pointer from getenv may no longer hold after setenv.
  std::string saved = oldComspec ? oldComspec : "";
  ::setenv("COMSPEC", script.c_str(), 1);
  std::string before = dos::CurrentDirectory(), after, back;
  // Shell to DOS is the second item of the File menu, one Down from Open.
  screen.keys({tv::altCode('F'), tv::kbDown, tv::kbEnter});
  screen.then([&] { after = dos::CurrentDirectory(); });
  Capture(back);
  screen.key(tv::kbF3);
  EXPECT_EQ(Run(), 0);
  // The variable belongs to the whole test process, so it is put back, or removed if it was not
  // set, before later tests run.
  if (oldComspec) ::setenv("COMSPEC", saved.c_str(), 1);
  else ::unsetenv("COMSPEC");
  EXPECT_TRUE(work.Has("shell-ran"));
  // The screen must be handed over exactly once for the one command.
  EXPECT_EQ(screen.suspends(), 1);
  EXPECT_EQ(after, before);
  EXPECT_THAT(back, HasSubstr(kMainStatus));
}

}  // namespace
}  // namespace guardd_test
