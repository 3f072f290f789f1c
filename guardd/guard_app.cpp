/*
 * Builds the screen from top to bottom and turns commands into actions. The base constructor gets
 * the status line, menu bar and desktop from the static create functions; the title line is added
 * afterwards. Keys and menu items arrive as commands in handleEvent, which starts the dialog
 * flows, the help windows or the shell. The palettes and the Alt-key hook live in the shared
 * program state, so the hook has to be removed before the keyboard it points to goes away.
 */
#include "guardd/guard_app.h"

#include <cstdio>

#include "guardd/browser.h"
#include "guardd/commands.h"
#include "guardd/message_box.h"
#include "guardd/password_dialogs.h"
#include "guardd/profile_dialogs.h"
#include "guardd/program_state.h"
#include "platform/dos/command.h"
#include "platform/dos/directory.h"
#include "platform/dos/file.h"
#include "platform/dos/keyboard.h"

namespace guardd {
namespace {

constexpr char kHotKeysText[] =
    "The available hot keys are:\n"
    "   Alt+F = File menu pull-down\n"
    "   Alt+P = Password menu pull-down\n"
    "   Alt+H = Help menu pull-down";
constexpr char kBrowseKeysText[] = "Use the Esc key or the close icon to close this browse window and return.";
constexpr char kSearchKeysText[] =
    "Type your search string, and then press Enter. You can also use Esc or the Close icon to cancel the "
    "search, or you can use the Tab key to move through the buttons.";
constexpr char kDialogKeysText[] =
    "The available keys are:\n"
    "   Enter = Push selected or default button\n"
    "   Tab   = move focus to next button, box, or group.\n"
    "   arrow = move cursor within a box or group of buttons\n"
    "   Spacebar selects box or line under cursor.\n";

constexpr char kPaletteFile[] = "palette.vgd";

// Made by the first InstallAltKeyHook and kept after removal, so a hook installed again after the
// shell goes on with the same latch.
std::unique_ptr<tv::TAltKeyLatch> altLatch;

}  // namespace

// ---- TTitleLine

TTitleLine::TTitleLine(const tv::TRect& bounds) : tv::TView(bounds) {
  growMode = tv::gfGrowHiX;
  build();
}

void TTitleLine::build() {
  text_.assign(static_cast<std::size_t>(size.x), ' ');
  std::string title = kTitle;
  std::size_t column = (static_cast<unsigned>(size.x) - title.size()) / 2;
  // In 80 columns the 25 characters of the title start at column (80 - 25) / 2 = 27. In a view
  // narrower than the title the unsigned subtraction wraps round, but then this test fails, the
  // column is not used and the line stays blank.
  if (title.size() <= text_.size()) text_.replace(column, title.size(), title);
}

const tv::TPalette& TTitleLine::getPalette() const {
  // Static, because the caller gets a reference. The single entry is the colour 1 that draw asks
  // for.
  static const tv::TPalette palette("\x3E", 1);
  return palette;
}

void TTitleLine::draw() { writeStr(0, 0, text_, 1); }

void TTitleLine::changeBounds(const tv::TRect& bounds) {
  tv::TView::changeBounds(bounds);
  // Must follow the base call, since build takes the width from the new size.
  build();
}

// ---- TGuardDeskTop

tv::ushort TGuardDeskTop::execView(tv::TView* view) {
  tv::ushort result = tv::TDeskTop::execView(view);
  // Quit has to end each modal level: the desktop first, then the application if it owns the
  // desktop. The result still goes back to the caller, which may have its own clean-up to do.
  if (result == tv::cmQuit) {
    endModal(tv::cmQuit);
    if (owner == tv::TProgram::application && owner) owner->endModal(tv::cmQuit);
  }
  // The window in front (the dialog still waiting behind a closed box) is current again.
  setCurrent(frontSelectable());
  return result;
}

// ---- TGuardStatusLine

tv::ushort TGuardStatusLine::statusContext() {
  // Context 0 lies outside the special ranges of createStatusLine and so reaches its catch-all
  // definition.
  return State().waiting ? tv::hcNoContext : tv::TStatusLine::statusContext();
}

// ---- TGuardApp

TGuardApp::TGuardApp(tv::TBackend& backend)
    : tv::TApplication(backend, tv::TProgInit{createStatusLine, createMenuBar, createDeskTop}) {
  helpCtx = hcApplication;
  titleLine = new TTitleLine(tv::TRect(0, 0, size.x, 1));
  insert(titleLine);
}

tv::TStatusLine* TGuardApp::createStatusLine(tv::TRect r) {
  // With 25 rows the title has row 0, the menu bar row 1, the desktop rows 2 to 23 and the status
  // line row 24. The three create functions must agree on this split.
  r.a.y = r.b.y - 1;
  const tv::TStatusItem help{"~F1~=Help", tv::kbF1, cmHelp};
  const tv::TStatusItem keys{"~F2~=Keys help", tv::kbF2, cmKeysHelp};
  const tv::TStatusItem exit{"~F3~=Exit", tv::kbF3, tv::cmQuit};
  // The first range that holds the context wins, so the order matters: 13 must stand before 12 to
  // 19 to show F10, and the range from 0 to 0xFFFF must stay last.
  std::vector<tv::TStatusDef> defs = {
      {1, 1, {help, keys, exit}},
      {3, 3,
       {help, keys, exit, {"~F4~=Find", tv::kbF4, cmFind}, {"~F5~=Next", tv::kbF5, cmFindNext},
        {"~Esc~=Return", tv::kbEsc, tv::cmClose}}},
      {13, 13, {help, keys, exit, {"~F10~=Menu", tv::kbF10, tv::cmMenu}}},
      {12, 19, {help, keys, exit}},
      {0, 0xFFFF, {{"No hot keys available.", tv::kbNoKey, 0}}},
  };
  // F5 is listed for the browse window but does nothing until the command is enabled.
  tv::TView::disableCommand(cmFindNext);
  return new TGuardStatusLine(r, std::move(defs));
}

tv::TMenuBar* TGuardApp::createMenuBar(tv::TRect r) {
  r.a.y = 1;
  r.b.y = 2;
  // The bar, the submenus and their commands share this context, so help asked for from the menu
  // is the application's help.
  constexpr tv::ushort hc = hcApplication;
  std::vector<tv::TMenuItem> menu = {
      tv::subMenu("~F~ile", 0x2100, hc,
                  {tv::menuItem("~O~pen...", cmOpenProfile, tv::kbNoKey, hc),
                   tv::menuItem("~S~hell to DOS", cmDosShell, tv::kbNoKey, hc), tv::menuLine(),
                   tv::menuItem("E~x~it", tv::cmQuit, tv::kbF3, hc, "F3")}),
      tv::subMenu("~P~assword", 0x1900, hc,
                  {tv::menuItem("~N~ew...", cmNewPassword, tv::kbNoKey, hc),
                   tv::menuItem("~D~etermine...", cmDeterminePassword, tv::kbNoKey, hc)}),
      tv::subMenu("~H~elp", 0x2300, hc,
                  {tv::menuItem("~G~eneral help", cmGeneralHelp, tv::kbNoKey, hc),
                   tv::menuItem("~A~dministrator's guide", cmAdminGuide, tv::kbNoKey, hc),
                   tv::menuItem("~P~roduct information", cmProductInfo, tv::kbNoKey, hc)}),
  };
  auto* bar = new tv::TMenuBar(r, std::move(menu));
  bar->helpCtx = hc;
  return bar;
}

tv::TDeskTop* TGuardApp::createDeskTop(tv::TRect r) {
  r.a.y = 2;
  r.b.y -= 1;
  return new TGuardDeskTop(r);
}

void TGuardApp::handleEvent(tv::TEvent& event) {
  // The base class goes first; what it has used up is no longer a command or broadcast and stops
  // at the next test.
  tv::TApplication::handleEvent(event);
  if (!(event.what & (tv::evCommand | tv::evBroadcast))) return;
  switch (event.message.command) {
    case cmKeysHelp: ShowKeysHelp(); break;
    case cmOpenProfile: OpenFileFlow(); break;
    case cmNewPassword: NewPasswordFlow(); break;
    case cmDeterminePassword: DeterminePasswordFlow(); break;
    case cmGeneralHelp:
    case cmHelp: ShowHelp(getHelpCtx()); break;
    case cmAdminGuide: BrowseListFile("admingd.lst"); break;
    case cmProductInfo: BrowseListFile("adminfo.lst"); break;
    case cmDosShell: ShellToDos(); break;
    // An unknown command is left uncleared, so that others can still take it.
    default: return;
  }
  clearEvent(event);
}

const tv::TPalette& TGuardApp::getPalette() const {
  ProgramState& state = State();
  // The first call loads the palettes, later calls only pick one. The flag is cleared before the
  // work, so a nested call does not load again. The built-in palettes are set first, and the file
  // then replaces those it has a usable block for.
  if (state.palettePending) {
    state.palettePending = false;
    for (int i = 0; i < 3; ++i) state.palettes[i] = tv::standardAppPalette(static_cast<tv::AppPalette>(i));
    ReadPaletteFile(dos::JoinPath(state.programDirectory, kPaletteFile), state.palettes);
  }
  return state.palettes[appPalette()];
}

void ReadPaletteFile(const std::string& path, tv::TPalette palettes[3]) {
  dos::File file;
  if (!file.Open(path, dos::OpenMode::ReadBinary)) return;
  for (int i = 0; i < 3; ++i) {
    // A block is one length byte followed by that many colour bytes, and the three blocks stand in
    // the order of the palettes. A length of 2, for example, is followed by two colours, and the
    // byte after them is the next length.
    unsigned char count = 0;
    if (file.Read(&count, 1) != 1) break;
    std::string block(count, '\0');
    if (file.Read(block.data(), count) != count) break;  // an incomplete block changes nothing
    // The bytes of a refused block are already read, so the next length byte is still found in the
    // right place.
    if (count == 0 || count > palettes[i].size()) continue;
    palettes[i].replace(0, count, block);
    palettes[i].resize(count);
  }
  file.Close();
}

// ---- Keys help

const char* KeysHelpText(tv::ushort helpContext) {
  switch (helpContext) {
    case tv::hcNoContext: return nullptr;
    case hcBrowseWindow: return kBrowseKeysText;
    case hcSearchDialog: return kSearchKeysText;
    default: break;
  }
  // Contexts 14 to 19 are the dialogs. The rest, such as 13 for the application or 100 for an
  // empty desktop, get the hot keys.
  if (helpContext >= hcOpenFileDialog && helpContext <= hcPasswordDialog) return kDialogKeysText;
  return kHotKeysText;
}

void ShowKeysHelp() {
  tv::TDeskTop* desk = tv::TProgram::deskTop;
  tv::ushort context = desk && desk->current ? desk->current->getHelpCtx() : hcNoCurrentView;
  if (const char* text = KeysHelpText(context)) MessageBox(text, tv::mfInformation | tv::mfOKButton);
}

// ---- Shell to DOS

void ShellToDos() {
  auto* app = dynamic_cast<tv::TApplication*>(tv::TProgram::application);
  if (!app) return;
  // Paths here are case-sensitive, so the directory is kept exactly as it is.
  dos::SavedDirectory saved;
  // The terminal must be released before another program writes to it, and it is taken back only
  // after the interpreter has ended.
  app->suspend();
  dos::RunCommand("cls");
  std::fputs("Type EXIT to return...", stdout);
  std::fflush(stdout);
  dos::RunCommandInterpreter();
  app->resume();
  // Put in anew on the resumed screen; the old hook is taken out on the way, so calling this twice
  // does no harm.
  InstallAltKeyHook(app->backend());
  app->redraw();
  saved.Restore();
}

// ---- The Alt-key hook

void InstallAltKeyHook(tv::TBackend& keyboard) {
  // Without this a second call would save our own hook as the previous one, and the hook would
  // then call itself without end.
  RemoveAltKeyHook();
  if (!altLatch) altLatch = std::make_unique<tv::TAltKeyLatch>(dos::ShiftState);
  ProgramState& state = State();
  state.hookedKeyboard = &keyboard;
  tv::TBackend* target = &keyboard;
  // The hook that was there before runs first, then the latch. The keyboard is held by plain
  // pointer and must outlive the hook.
  state.savedKeyboardHook = keyboard.setKeyboardHook([target] {
    if (State().savedKeyboardHook) State().savedKeyboardHook();
    altLatch->onKeyboardInterrupt(*target);
  });
}

void RemoveAltKeyHook() {
  ProgramState& state = State();
  // Makes a second removal harmless, as happens when ExitRoutine runs at the end of Run and again
  // at program exit.
  if (!state.hookedKeyboard) return;
  state.hookedKeyboard->setKeyboardHook(std::move(state.savedKeyboardHook));
  // A moved-from std::function has no guaranteed state, so it is emptied explicitly.
  state.savedKeyboardHook = nullptr;
  state.hookedKeyboard = nullptr;
}

}  // namespace guardd
