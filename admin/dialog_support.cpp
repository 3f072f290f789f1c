/*
 * Wraps the Presentation Manager calls that ADMIN's dialogs share: message boxes, control texts,
 * focus and help panels. A message from the core enters ShowStyledBox, is exchanged for its string
 * table text, and goes on to ShowBox with a caption and icon chosen by its style. The captions
 * come from Texts, so start-up must have loaded them before a box is shown.
 */
#include "admin/dialog_support.h"

#include "admin/program_state.h"
#include "admin/resources.h"
#include "core/password_texts.h"

using namespace pm;

namespace {

// The core words the password steps' messages as ADMIN's string table does; what ADMIN
// shows is loaded from its table, as every other text of the program is.
struct TableText {
  const char* coreText;
  USHORT id;
};
namespace texts = password_texts::admin;
constexpr TableText kTableTexts[] = {
    {texts::kEmptyPassword, IDS_PASSWORD_NEEDED},
    {texts::kInvalidPassword, IDS_INVALID_PASSWORD},
    {texts::kNoPasswordFile, IDS_NO_PASSWORD_FILE},
    {texts::kBadPasswordFile, IDS_BAD_PASSWORD_FILE},
    {texts::kNewPasswordNeeded, IDS_NEW_PASSWORD_NEEDED},
    {texts::kOutOfMemory, IDS_OUT_OF_MEMORY},
    {texts::kEmptyOld, IDS_OLD_PASSWORD_NEEDED},
    {texts::kEmptyNew, IDS_NEW_PASSWORD_NEEDED},
    {texts::kEmptyAgain, IDS_AGAIN_NEEDED},
    {texts::kInstallationRefused, IDS_INSTALLATION_REFUSED},
    {texts::kNoMatch, IDS_NO_MATCH},
    {texts::kInvalidOld, IDS_INVALID_OLD_PASSWORD},
    {texts::kCannotWrite, IDS_CHECK_HARDDRIVE},
    {texts::kSaved, IDS_NEW_PASSWORD_SAVED},
    {texts::kEmptyInput, IDS_INPUT_NEEDED},
    {texts::kChallengePasswordInvalid, IDS_INVALID_CHALLENGE_PASSWORD},
};

// Compares by content, not by pointer, and takes the first match. Two core texts may share one id,
// as kNewPasswordNeeded and kEmptyNew do; a text with no entry is shown in the core's own words.
std::string ProgramText(const std::string& coreText) {
  for (const TableText& entry : kTableTexts) {
    if (coreText == entry.coreText) return LoadText(entry.id);
  }
  return coreText;
}

}  // namespace

void ShowBox(HWND owner, const std::string& text, const std::string& caption, ULONG icon) {
  WinMessageBox(HWND_DESKTOP, owner, text.c_str(), caption.c_str(), 0, MB_OK | MB_MOVEABLE | icon);
}

void ShowError(HWND owner, const std::string& text) { ShowBox(owner, text, Texts.errorCaption, MB_ICONHAND); }

void ShowStyledBox(HWND owner, const std::string& coreText, BoxStyle style) {
  std::string text = ProgramText(coreText);
  switch (style) {
    case BoxStyle::None: return;
    case BoxStyle::Information: ShowBox(owner, text, Texts.messageCaption, MB_ICONASTERISK); return;
    case BoxStyle::ErrorInformationIcon: ShowBox(owner, text, Texts.errorCaption, MB_ICONASTERISK); return;
    case BoxStyle::PlainMessage: ShowBox(owner, text, Texts.messageCaption, MB_NOICON); return;
    case BoxStyle::Error:
    case BoxStyle::SystemError: ShowError(owner, text); return;
  }
}

void TrimSystemMenu(HWND dialog) {
  HWND menu = WinWindowFromID(dialog, FID_SYSMENU);
  // Items are deleted by id, so their position in the menu does not matter; the two negative ids
  // are the separators.
  for (SHORT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_TASKMANAGER, SHORT(-2), SHORT(-3)})
    WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(static_cast<USHORT>(item), TRUE), 0);
}

std::string ItemText(HWND dialog, USHORT id, int size) {
  // The size counts the terminating null, so the default of 256 yields at most 255 characters. The
  // resize below cuts the unused rest: a five-character entry gives a string of length 5, an empty
  // control an empty string.
  std::string text(static_cast<std::size_t>(size), '\0');
  USHORT length = WinQueryDlgItemText(dialog, id, static_cast<SHORT>(size), text.data());
  text.resize(length);
  return text;
}

void SetItemText(HWND dialog, USHORT id, const std::string& text) { WinSetDlgItemText(dialog, id, text.c_str()); }
void SetItemString(HWND dialog, USHORT id, USHORT stringId) { SetItemText(dialog, id, LoadText(stringId)); }
void FocusItem(HWND dialog, USHORT id) { WinSetFocus(HWND_DESKTOP, WinWindowFromID(dialog, id)); }

void ShowHelpPanel(USHORT panel) {
  if (hwndHelpInstance)
    WinSendMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMSHORT(panel), MPFROMSHORT(HM_RESOURCEID));
}
