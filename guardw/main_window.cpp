/*
 * Builds the main window and turns its menu commands into dialogs or help pages. The constructor
 * sets the paths, captions and password store that the dialogs use, so it has to run before one of
 * them opens. Respond looks a message up in kResponses and leaves what is not handled there to
 * TWindow. F1 over an open menu takes two steps: WMEnterIdle sets MenuHelpMode, and WMCommand then
 * gives the item's help in place of carrying it out.
 */
#include "guardw/main_window.h"

#include <vector>

#include "build_settings.h"
#include "guardw/app_dialog.h"
#include "guardw/password_dialogs.h"
#include "guardw/product_info.h"
#include "guardw/profile_dialogs.h"
#include "guardw/program_state.h"
#include "guardw/resources.h"

namespace {

// Help contexts of the Help menu's commands
constexpr win::DWORD kGeneralHelpContext = 1018;
constexpr win::DWORD kKeysHelpContext = 1019;
constexpr win::DWORD kGuideContext = 1020;

struct MenuContext {
  int command;
  win::DWORD context;
};

// These contexts describe the menu items themselves and differ from the three above, which the
// Help commands open when carried out: F1 on cmKeysHelp gives 1016, choosing it gives 1019.
constexpr MenuContext kMenuContexts[] = {
    {cmOpenProfile, 1008},         {win::CM_EXIT, 1009},         {cmNewPassword, 1010},
    {cmDeterminePassword, 1011},   {cmHelpIndex, 1012},          {cmGeneralHelp, 1013},
    {cmAdministratorsGuide, 1014}, {cmUsingHelp, 1015},          {cmKeysHelp, 1016},
    {cmProductInformation, 1017},
};

}  // namespace

win::DWORD MenuHelpContext(int command) {
  for (const MenuContext& entry : kMenuContexts) {
    if (entry.command == command) return entry.context;
  }
  return 0;
}

const win::TResponse<TMainWindow> TMainWindow::kResponses[] = {
    win::OnMessage(win::WM_DESTROY, &TMainWindow::WMDestroy),
    win::OnMessage(win::WM_ENTERIDLE, &TMainWindow::WMEnterIdle),
    win::OnMessage(win::WM_COMMAND, &TMainWindow::WMCommand),
    win::OnCommand(cmOpenProfile, &TMainWindow::CmOpenProfile),
    win::OnCommand(cmNewPassword, &TMainWindow::CmNewPassword),
    win::OnCommand(cmDeterminePassword, &TMainWindow::CmDeterminePassword),
    win::OnCommand(cmHelpIndex, &TMainWindow::CmHelpIndex),
    win::OnCommand(cmGeneralHelp, &TMainWindow::CmGeneralHelp),
    win::OnCommand(cmAdministratorsGuide, &TMainWindow::CmAdministratorsGuide),
    win::OnCommand(cmUsingHelp, &TMainWindow::CmUsingHelp),
    win::OnCommand(cmKeysHelp, &TMainWindow::CmKeysHelp),
    win::OnCommand(cmProductInformation, &TMainWindow::CmProductInformation),
};

TMainWindow::TMainWindow(win::TWindowsObject* parent, win::LPCSTR title, bool previousInstance)
    : TWindow(parent, title) {
  AssignMenu("COMMANDS");
  Attr.X = 60;
  Attr.Y = 60;
  Attr.W = 350;
  Attr.H = 200;
  // A virtual call from a constructor reaches this class's own version, even if a derived class
  // overrides it.
  InitializePaths();
  if (previousInstance) {
    // The search goes by title and runs while this object is still being constructed, before its
    // own window exists, so it does not find itself.
    win::HWND earlier = win::FindWindow(nullptr, kApplicationName);
    win::ShowWindow(earlier, win::SW_RESTORE);
    win::SetActiveWindow(earlier);
    // The window of this second run is still created; the flag makes Paint close it.
    SecondInstance = 1;
  }
}

bool TMainWindow::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TWindow::Respond(kind, number, msg);
}

// The program's files lie beside the program file, whatever the current directory.
void TMainWindow::InitializePaths() {
  std::vector<char> name(4096);
  int length = win::GetModuleFileName(GetModule()->hInstance, name.data(), static_cast<int>(name.size()));
  std::string moduleFile(name.data(), static_cast<std::size_t>(length));
  std::size_t separator = moduleFile.rfind('/');
  if (separator == std::string::npos) separator = 0;
  // The directory keeps its closing slash so that file names can be appended directly:
  // "/apps/guard/guardw" gives "/apps/guard/", and the help file becomes "/apps/guard/guardw.hlp".
  ProgramDirectory = moduleFile.substr(0, separator) + "/";
  PasswordFilePath = ProgramDirectory + "password.dat";
  HelpFilePath = ProgramDirectory + "guardw.hlp";
  ProductInfoPath = ProgramDirectory + "prodvw.msg";
  ErrorCaption = "Vigilor Administrator - Error message";
  MessageCaption = "Vigilor Administrator - Message";
  InstallationPasswordText = vigilor::build::kInstallationPassword;
  MasterOldPasswordText = vigilor::build::kMasterOldPassword;
  // Has to follow the lines above, since the store is given the directory worked out there.
  CreatePasswordStore(ProgramDirectory);
}

void TMainWindow::GetWindowClass(win::WNDCLASS& windowClass) {
  // The base class fills the structure first, so that the icon set afterwards is the one that
  // stays.
  TWindow::GetWindowClass(windowClass);
  windowClass.hIcon = win::LoadIcon(GetModule()->hInstance, "MSCOPE");
}

// A second instance closes on its first paint, leaving the earlier one in front.
void TMainWindow::Paint(win::HDC, win::PAINTSTRUCT&) {
  // The close is posted, not sent, so that the paint in progress ends before the window goes.
  if (SecondInstance == 1) win::PostMessage(HWindow, win::WM_CLOSE, 0, 0);
}

void TMainWindow::WMDestroy(win::RTMessage msg) {
  // Tells the help program that this window no longer needs it, while HWindow is still valid.
  win::WinHelp(HWindow, HelpFilePath.c_str(), win::HELP_QUIT, 0);
  TWindow::WMDestroy(msg);
}

// F1 over an open menu: the menu is made to choose its highlighted item, whose command
// then gives its help instead of being carried out.
void TMainWindow::WMEnterIdle(win::RTMessage msg) {
  if (msg.WParam == win::MSGF_MENU) {
    if (win::GetKeyState(win::VK_F1) < 0) {
      // Set before the Return key is posted, because this mode is all that tells the resulting
      // command from an ordinary one.
      MenuHelpMode = 1;
      win::PostMessage(HWindow, win::WM_KEYDOWN, win::VK_RETURN, 0);
    }
  } else if (msg.WParam == win::MSGF_DIALOGBOX) {
    GiveDialogHelp(HWindow);
  }
}

void TMainWindow::WMCommand(win::RTMessage msg) {
  if (MenuHelpMode == 0) {
    TWindow::WMCommand(msg);
    return;
  }
  // Cleared before the help is shown, so that the mode covers one command and the next is carried
  // out as usual.
  MenuHelpMode = 0;
  MenuItemHelp(msg.WParam);
}

void TMainWindow::MenuItemHelp(int command) {
  win::DWORD context = MenuHelpContext(command);
  if (context != 0) {
    ShowHelp(context);
  } else {
    win::MessageBox(HWindow, kNoHelpMessage, ErrorCaption.c_str(), win::MB_ICONEXCLAMATION);
  }
}

void TMainWindow::ShowHelp(win::DWORD context) {
  win::WinHelp(HWindow, HelpFilePath.c_str(), win::HELP_CONTEXT, context);
}

// ExecDialog returns once the dialog has ended; the new object is handed to it and is not deleted
// by this window.
void TMainWindow::CmOpenProfile(win::RTMessage) { GetModule()->ExecDialog(new TOpenDialog(this, "OPENDLG")); }

void TMainWindow::CmNewPassword(win::RTMessage) {
  GetModule()->ExecDialog(new TNewPasswordDialog(this, "NEWPASSDLG"));
}

void TMainWindow::CmDeterminePassword(win::RTMessage) {
  GetModule()->ExecDialog(new TDeterminePasswordDialog(this, "DETPASSDLG"));
}

void TMainWindow::CmHelpIndex(win::RTMessage) { win::WinHelp(HWindow, HelpFilePath.c_str(), win::HELP_INDEX, 0); }
void TMainWindow::CmGeneralHelp(win::RTMessage) { ShowHelp(kGeneralHelpContext); }
void TMainWindow::CmAdministratorsGuide(win::RTMessage) { ShowHelp(kGuideContext); }
void TMainWindow::CmUsingHelp(win::RTMessage) { win::WinHelp(HWindow, "", win::HELP_HELPONHELP, 0); }
void TMainWindow::CmKeysHelp(win::RTMessage) { ShowHelp(kKeysHelpContext); }

void TMainWindow::CmProductInformation(win::RTMessage) {
  GetModule()->ExecDialog(new TProductInfoDialog(this, "ABOUTDLG"));
}
