/*
 * Starts ADMIN, runs its main window and takes everything down again. AdminMain fills the shared
 * program state (anchor block, directory, texts, help instances, window handles) in a fixed order,
 * because later steps read what earlier ones stored. The message loop then dispatches to
 * MainWndProc, which sends menu commands to Command; that opens the modal dialogs or a help panel.
 * Closing the window only posts WM_QUIT, and once the loop has ended End releases the resources.
 */
#include "admin/main_window.h"

#include <cstring>

#include "admin/dialog_procedures.h"
#include "admin/dialog_support.h"
#include "admin/program_state.h"
#include "admin/resources.h"

using namespace pm;

namespace {

constexpr char kMainClass[] = "MainWindow";

// The program directory: the module name cut after its last separator.
void FindProgramDirectory() {
  char name[4096];
  DosGetModName(NULLHANDLE, sizeof name, name);
  std::string module = name;
  std::size_t slash = module.rfind('/');
  // The separator is kept, so file names can be appended directly: "/opt/admin/ADMIN" has its last
  // slash at 10 and gives "/opt/admin/". A name without a slash gives an empty directory, and the
  // files are then looked for relative to the current one.
  ProgramDirectory = slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
}

void LoadTexts() {
  auto button = [](USHORT id) { return LoadText(id, 100); };
  Texts.ok = button(IDS_OK);
  Texts.cancel = button(IDS_CANCEL);
  Texts.help = button(IDS_HELP);
  Texts.save = button(IDS_SAVE);
  Texts.defaultSettings = button(IDS_DEFAULT_SETTINGS);
  Texts.masterProfile = LoadText(IDS_MASTER_PROFILE);
  Texts.userProfile = LoadText(IDS_USER_PROFILE);
  Texts.newProfileType = LoadText(IDS_NEW_PROFILE_TYPE);
  Texts.errorCaption = LoadText(IDS_ERROR_CAPTION);
  Texts.messageCaption = LoadText(IDS_MESSAGE_CAPTION);
  Texts.passwordCaption = LoadText(IDS_PASSWORD_CAPTION);
  Texts.newPasswordCaption = LoadText(IDS_NEW_PASSWORD_CAPTION);
  Texts.passwordLabel = LoadText(IDS_PASSWORD_LABEL);
  Texts.challengeLabel = LoadText(IDS_CHALLENGE_LABEL);
  Texts.newLabel = LoadText(IDS_NEW_LABEL);
  Texts.masterOldPassword = LoadText(IDS_MASTER_OLD_PASSWORD);
  Texts.oldLabel = LoadText(IDS_OLD_LABEL);
  Texts.againLabel = LoadText(IDS_AGAIN_LABEL);
  Texts.passwordFile = LoadText(IDS_PASSWORD_FILE);
  Texts.invalidPassword = LoadText(IDS_INVALID_PASSWORD);
  Texts.determineCaption = LoadText(IDS_DETERMINE_CAPTION);
  Texts.inputLabel = LoadText(IDS_INPUT_LABEL);
  Texts.cannotOpenSettings = LoadText(IDS_CANNOT_OPEN_SETTINGS);
  Texts.saved = LoadText(IDS_SAVED);
  Texts.notSaved = LoadText(IDS_NOT_SAVED);
  Texts.noFilename = LoadText(IDS_NO_FILENAME);
  Texts.installationPassword = LoadText(IDS_INSTALLATION_PASSWORD);
  Texts.productFile = LoadText(IDS_PRODUCT_FILE);
  Texts.productCaption = LoadText(IDS_PRODUCT_CAPTION);
  Texts.helpTitle = LoadText(IDS_HELP_TITLE);
  Texts.helpLibrary = LoadText(IDS_HELP_LIBRARY);
  Texts.guideLibrary = LoadText(IDS_GUIDE_LIBRARY);
  Texts.header1 = LoadText(IDS_HEADER_1);
  Texts.header2 = LoadText(IDS_HEADER_2);
  // Both paths need ProgramDirectory, which FindProgramDirectory must already have set, and the
  // file names loaded from the string table above.
  PasswordFileName = ProgramDirectory + Texts.passwordFile;
  ProductFileName = ProgramDirectory + Texts.productFile;
}

// A help instance of the library in the program directory; the error of its
// initialisation block in *error.
HWND CreateHelpInstance(const std::string& libraryName, ULONG* error) {
  // Held in a local because init keeps only a pointer to the characters; the string must live
  // until WinCreateHelpInstance has returned.
  std::string library = ProgramDirectory + libraryName;
  HELPINIT init;
  // The high word 0xFFFF tells the help manager that the low word is a resource id and not part of
  // a pointer to a table.
  init.phtHelpTable = MAKEULONG(ID_HELPTABLE, 0xFFFF);
  init.pszHelpWindowTitle = Texts.helpTitle.c_str();
  init.pszHelpLibraryName = library.c_str();
  HWND instance = WinCreateHelpInstance(hab, &init);
  *error = init.ulReturnCode;
  return instance;
}

// The main instance's failures are shown; the guide's are not. The program goes on without
// an instance that failed.
void CreateHelpInstances() {
  ULONG error = 0;
  hwndHelpInstance = CreateHelpInstance(Texts.helpLibrary, &error);
  if (!hwndHelpInstance) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, LoadText(IDS_HELP_NOT_AVAILABLE).c_str(),
                  LoadText(IDS_HELP_CREATION_ERROR).c_str(), 0, MB_OK | MB_MOVEABLE | MB_ICONEXCLAMATION);
  } else if (error != HMERR_NO_ERROR) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, LoadText(IDS_HELP_TERMINATED).c_str(), nullptr, 0,
                  MB_OK | MB_MOVEABLE | MB_ICONHAND);
    // An instance can exist although its initialisation reported an error. It is destroyed and the
    // handle cleared, since ShowHelpPanel, HelpIndex, AdminMain and End take a non-null handle to
    // mean usable help.
    WinDestroyHelpInstance(hwndHelpInstance);
    hwndHelpInstance = NULLHANDLE;
  }
  hwndGuideInstance = CreateHelpInstance(Texts.guideLibrary, &error);
  if (hwndGuideInstance && error != HMERR_NO_ERROR) {
    WinDestroyHelpInstance(hwndGuideInstance);
    hwndGuideInstance = NULLHANDLE;
  }
}

void ShowGuide() {
  if (hwndGuideInstance)
    WinSendMsg(hwndGuideInstance, HM_DISPLAY_HELP, MPFROMSHORT(PANEL_GUIDE), MPFROMSHORT(HM_RESOURCEID));
}

void HelpIndex() {
  if (hwndHelpInstance) WinSendMsg(hwndHelpInstance, HM_HELP_INDEX, 0, 0);
}

// The client's commands: the menu table's, any other to the default procedure.
bool Command(HWND window, USHORT command) {
  // True means the command was dealt with, and MainWndProc then keeps it from the default
  // procedure. The dialogs run modally, so their cases return only after the dialog has been
  // dismissed.
  switch (command) {
    case IDM_OPEN: WinDlgBox(HWND_DESKTOP, window, OpenFileDlgProc, NULLHANDLE, IDD_OPENFILE, nullptr); return true;
    // Exit goes through WM_CLOSE, so the menu and the system menu's Close end the program by the
    // same path.
    case IDM_EXIT: WinPostMsg(window, WM_CLOSE, 0, 0); return true;
    case IDM_NEWPASSWORD:
      WinDlgBox(HWND_DESKTOP, window, NewPasswordDlgProc, NULLHANDLE, IDD_NEWPASSWORD, nullptr);
      return true;
    case IDM_DETERMINE:
      WinDlgBox(HWND_DESKTOP, window, DeterminePasswordDlgProc, NULLHANDLE, IDD_DETERMINE, nullptr);
      return true;
    case IDM_HELPINDEX: HelpIndex(); return true;
    case IDM_GENERALHELP: ShowHelpPanel(PANEL_GENERAL); return true;
    case IDM_GUIDE: ShowGuide(); return true;
    case IDM_USINGHELP: ShowHelpPanel(0); return true;
    case IDM_KEYSHELP: ShowHelpPanel(PANEL_KEYS); return true;
    case IDM_PRODUCTINFO:
      WinDlgBox(HWND_DESKTOP, window, ProductInfoDlgProc, NULLHANDLE, IDD_PRODUCTINFO, nullptr);
      return true;
    default: return false;
  }
}

void Paint(HWND window) {
  RECTL update;
  HPS ps = WinBeginPaint(window, NULLHANDLE, &update);
  // Only the invalid rectangle is filled. The begin and end calls around it also validate the
  // region; without them WM_PAINT would keep coming.
  WinFillRect(ps, &update, SYSCLR_WINDOW);
  WinEndPaint(ps);
}

void AddSwitchEntry() {
  SWCNTRL entry;
  entry.hwnd = hwndFrame;
  entry.hwndIcon = NULLHANDLE;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  // The load is limited to the size of the entry's title field, and the copy below takes size() +
  // 1 bytes to include the terminating null.
  std::string title = LoadText(IDS_SWITCH_TITLE, sizeof entry.szSwtitle);
  std::memcpy(entry.szSwtitle, title.c_str(), title.size() + 1);
  WinAddSwitchEntry(&entry);
}

// Undoes the start-up roughly in reverse: help instances and frame go while the queue still
// exists, and the anchor block is given up last because the queue belongs to it. Destroying the
// frame destroys the client too, so both handles are cleared together.
void End(HMQ queue) {
  if (hwndHelpInstance) WinDestroyHelpInstance(hwndHelpInstance);
  if (hwndGuideInstance) WinDestroyHelpInstance(hwndGuideInstance);
  hwndHelpInstance = hwndGuideInstance = NULLHANDLE;
  WinDestroyWindow(hwndFrame);
  hwndFrame = hwndClient = NULLHANDLE;
  DestroyProfileState();
  WinDestroyMsgQueue(queue);
  WinTerminate(hab);
}

}  // namespace

MRESULT MainWndProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_COMMAND:
      if (Command(window, SHORT1FROMMP(mp1))) return 0;
      return WinDefWindowProc(window, message, mp1, mp2);
    case WM_PAINT: Paint(window); return 0;
    // TRUE asks the system to erase the client area in the window colour.
    case WM_ERASEBACKGROUND: return MRFROMLONG(TRUE);
    // The window is not destroyed here; WM_QUIT ends the loop in AdminMain, and End destroys the
    // frame.
    case WM_CLOSE: WinPostMsg(window, WM_QUIT, 0, 0); return 0;
    default: return WinDefWindowProc(window, message, mp1, mp2);
  }
}

// The order matters: the anchor block and queue precede all window calls, the directory precedes
// the texts that build file paths from it, and the texts precede the help instances that use their
// titles and library names. The window class must be registered before the frame is created with
// it.
int AdminMain(int, char**) {
  hab = WinInitialize(0);
  HMQ queue = WinCreateMsgQueue(hab, 0);
  FindProgramDirectory();
  LoadTexts();
  CreateProfileState();
  std::string title = LoadText(IDS_WINDOW_TITLE);
  WinRegisterClass(hab, kMainClass, MainWndProc, CS_SIZEREDRAW | CS_SYNCPAINT, 0);
  CreateHelpInstances();
  LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                FCF_ACCELTABLE | FCF_ICON;
  // The style of 0 creates the frame invisible, so it first appears at its final place through
  // SWP_SHOW below. The menu, accelerator table and icon asked for in the flags are found under
  // ID_MAINWND.
  hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kMainClass, title.c_str(), 0, NULLHANDLE, ID_MAINWND,
                                 &hwndClient);
  WinSetFocus(HWND_DESKTOP, hwndClient);
  // On a 1024 by 768 screen this gives the position 341, 256 and the size 512 by 256, measured
  // from the lower left corner as PM does.
  WinSetWindowPos(hwndFrame, HWND_TOP, screenWidth / 3, screenHeight / 3, screenWidth / 2, screenHeight / 3,
                  SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | SWP_SHOW | SWP_ZORDER);
  if (hwndHelpInstance) WinAssociateHelpInstance(hwndHelpInstance, hwndFrame);
  AddSwitchEntry();
  // WinGetMsg returns FALSE for WM_QUIT, which ends the loop.
  QMSG message;
  while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &message);
  End(queue);
  return 0;
}
