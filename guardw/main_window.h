// GUARDW's one main window: the menu and its commands, help on menu items, and the
// rule that a second instance hands over to the first.
#pragma once

#include "guardw/profile_flags.h"
#include "platform/win/owl.h"

class TMainWindow : public win::TWindow, public TProfileFlags {
 public:
  TMainWindow(win::TWindowsObject* parent, win::LPCSTR title, bool previousInstance);

  virtual void InitializePaths();
  void Paint(win::HDC paintDC, win::PAINTSTRUCT& paintInfo) override;
  void GetWindowClass(win::WNDCLASS& windowClass) override;

  void WMDestroy(win::RTMessage msg) override;
  void WMCommand(win::RTMessage msg) override;
  void WMEnterIdle(win::RTMessage msg);
  void CmOpenProfile(win::RTMessage msg);
  void CmNewPassword(win::RTMessage msg);
  void CmDeterminePassword(win::RTMessage msg);
  void CmHelpIndex(win::RTMessage msg);
  void CmGeneralHelp(win::RTMessage msg);
  void CmAdministratorsGuide(win::RTMessage msg);
  void CmUsingHelp(win::RTMessage msg);
  void CmKeysHelp(win::RTMessage msg);
  void CmProductInformation(win::RTMessage msg);

  // 1 from F1 over an open menu until the next command, which then gives its help.
  unsigned char MenuHelpMode = 0;

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

 private:
  void ShowHelp(win::DWORD context);
  void MenuItemHelp(int command);

  static const win::TResponse<TMainWindow> kResponses[];
};

// The help context of a menu command for F1 on its item; 0 for none.
win::DWORD MenuHelpContext(int command);
