#include "guardw/app_dialog.h"

#include "guardw/program_state.h"

const win::TResponse<TAppDialog> TAppDialog::kResponses[] = {
    win::OnMessage(win::WM_ENTERIDLE, &TAppDialog::WMEnterIdle),
};

bool TAppDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TDialog::Respond(kind, number, msg);
}

void TAppDialog::WMEnterIdle(win::RTMessage msg) {
  if (msg.WParam == win::MSGF_DIALOGBOX) GiveDialogHelp(HWindow);
}

void GiveDialogHelp(win::HWND window) {
  if (win::GetKeyState(win::VK_F1) >= 0) return;
  if (CurrentHelpContext != 0) {
    win::WinHelp(window, HelpFilePath.c_str(), win::HELP_CONTEXT, CurrentHelpContext);
  } else {
    win::MessageBox(window, kNoHelpMessage, ErrorCaption.c_str(), win::MB_ICONEXCLAMATION);
  }
}
