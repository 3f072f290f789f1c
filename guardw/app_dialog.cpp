/*
 * Gives the dialogs their shared handling of F1, button texts, edit fields and message boxes. A
 * dialog calls BecomeCurrent as it opens, which puts its help context and window in program-wide
 * state; GiveDialogHelp later takes the context from there, so the last call decides which help F1
 * gives.
 */
#include "guardw/app_dialog.h"

#include "guardw/program_state.h"

namespace {
constexpr int kBufferSize = 256;  // every text the dialogs read or load
}  // namespace

const win::TResponse<TAppDialog> TAppDialog::kResponses[] = {
    win::OnMessage(win::WM_ENTERIDLE, &TAppDialog::WMEnterIdle),
};

// The dialog's own table goes first and TDialog gets what it leaves. A derived Respond must end in
// this one, or F1 stops working there.
bool TAppDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TDialog::Respond(kind, number, msg);
}

void TAppDialog::WMEnterIdle(win::RTMessage msg) {
  // Windows sends WM_ENTERIDLE to the owner of a waiting dialog or menu; the test leaves menus
  // out.
  if (msg.WParam == win::MSGF_DIALOGBOX) GiveDialogHelp(HWindow);
}

void TAppDialog::BecomeCurrent(win::DWORD helpContext) {
  CurrentHelpContext = helpContext;
  CurrentDialog = HWindow;
}

void TAppDialog::SetButtonText(int id, unsigned stringId) {
  char text[kBufferSize];
  win::LoadString(GetModule()->hInstance, stringId, text, sizeof text);
  win::SetDlgItemText(HWindow, id, text);
}

void TAppDialog::SetText(int id, const char* text) { win::SetDlgItemText(HWindow, id, text); }

// What can be typed is what the 256-character buffers read, so that nothing typed is cut
// off unseen.
void TAppDialog::LimitEdit(int id, int limit) { win::SendDlgItemMessage(HWindow, id, win::EM_LIMITTEXT, limit, 0); }

std::string TAppDialog::EditText(int id, int bufferSize) {
  // The size includes the closing null: 256 reads at most 255 characters.
  std::string text(static_cast<std::size_t>(bufferSize), '\0');
  win::GetDlgItemText(HWindow, id, text.data(), bufferSize);
  // Cuts the unused nulls, so "abc" read into 256 bytes gets length 3.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

std::string TAppDialog::EditTextOem(int id) {
  char text[kBufferSize];
  win::GetDlgItemText(HWindow, id, text, sizeof text);
  win::AnsiToOem(text, text);
  return text;
}

void TAppDialog::FocusControl(int id) { win::SetFocus(win::GetDlgItem(HWindow, id)); }

void TAppDialog::ShowHelp(win::DWORD context) {
  win::WinHelp(HWindow, HelpFilePath.c_str(), win::HELP_CONTEXT, context);
}

void GiveDialogHelp(win::HWND window) {
  // GetKeyState sets the top bit while a key is down, making the result negative.
  if (win::GetKeyState(win::VK_F1) >= 0) return;
  if (CurrentHelpContext != 0) {
    win::WinHelp(window, HelpFilePath.c_str(), win::HELP_CONTEXT, CurrentHelpContext);
  } else {
    win::MessageBox(window, kNoHelpMessage, ErrorCaption.c_str(), win::MB_ICONEXCLAMATION);
  }
}

void ShowError(win::HWND owner, const char* text) {
  win::MessageBox(owner, text, ErrorCaption.c_str(), win::MB_ICONSTOP);
}

void ShowInformation(win::HWND owner, const char* text) {
  win::MessageBox(owner, text, MessageCaption.c_str(), win::MB_ICONINFORMATION);
}

void ShowWarning(win::HWND owner, const char* text) {
  win::MessageBox(owner, text, MessageCaption.c_str(), win::MB_ICONEXCLAMATION);
}

void ShowPasswordMessage(win::HWND owner, const PasswordMessage& message) {
  if (!message.Shown()) return;
  // Every other style that is shown gets the stop icon.
  if (message.style == BoxStyle::Information || message.style == BoxStyle::PlainMessage) {
    ShowInformation(owner, message.text.c_str());
  } else {
    ShowError(owner, message.text.c_str());
  }
}
