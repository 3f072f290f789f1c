// The open file dialog and the new profile type dialog.
#include "admin/dialog_procedures.h"
#include "admin/dialog_support.h"
#include "admin/program_state.h"
#include "admin/resources.h"
#include "core/outcomes.h"

using namespace pm;

namespace {

constexpr std::size_t kMaxNameLength = 255;

void InitOpenFile(HWND dialog) {
  TrimSystemMenu(dialog);
  WinSetWindowText(dialog, LoadText(IDS_OPEN_FILE).c_str());
  SetItemString(dialog, IDC_OPEN_LABEL, IDS_FILENAME);
  SetItemText(dialog, IDC_OK, Texts.ok);
  SetItemText(dialog, IDC_CANCEL, Texts.cancel);
  SetItemText(dialog, IDC_OPEN_HELP, Texts.help);
  FocusItem(dialog, IDC_OPEN_NAME);
}

// A refusal: its box, then the name may be typed again. The reader's two boxes are owned
// by the main window.
void Refuse(HWND dialog, OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::NoName: ShowError(dialog, Texts.noFilename); break;
    case OpenOutcome::BadPath: ShowError(dialog, LoadText(IDS_INVALID_PATH)); break;
    case OpenOutcome::CannotRead: ShowError(hwndFrame, LoadText(IDS_INVALID_FILE)); break;
    case OpenOutcome::NotAProfile: ShowError(hwndFrame, LoadText(IDS_NOT_A_PROFILE)); break;
    case OpenOutcome::Cancelled: break;
    default:
      if (const char* text = OpenOutcomeText(Administrator::Admin, outcome)) ShowError(dialog, text);
      break;
  }
  FocusItem(dialog, IDC_OPEN_NAME);
}

void OpenProfile(HWND dialog) {
  // A name is at most 255 characters; a longer one is refused rather than cut to the name
  // of some other file.
  CurrentFileName = ItemText(dialog, IDC_OPEN_NAME, kFileNameFieldLimit + 1);
  if (CurrentFileName.size() > kMaxNameLength) {
    Refuse(dialog, OpenOutcome::BadPath);
    return;
  }
  WorkflowOwner = dialog;
  OpenResult opened = Workflow().Open(CurrentFileName);
  if (!OpensDialog(opened.outcome)) {
    Refuse(dialog, opened.outcome);
    return;
  }
  if (opened.stampMismatch) ShowBox(dialog, LoadText(IDS_MODIFIED), Texts.messageCaption, MB_ICONEXCLAMATION);
  // The open file dialog has gone before the profile dialog comes; its owner owns that one.
  WinDismissDlg(dialog, TRUE);
  bool master = opened.outcome == OpenOutcome::NewMaster || opened.outcome == OpenOutcome::OpenedMaster;
  WinDlgBox(HWND_DESKTOP, hwndFrame, ProfileDlgProc, NULLHANDLE, master ? IDD_MASTER : IDD_USER, nullptr);
}

void InitProfileType(HWND dialog) {
  TrimSystemMenu(dialog);
  WinSetWindowText(dialog, Texts.newProfileType.c_str());
  SetItemText(dialog, IDC_TYPE_MASTER, Texts.masterProfile);
  SetItemText(dialog, IDC_TYPE_USER, Texts.userProfile);
  SetItemText(dialog, IDC_OK, Texts.ok);
  SetItemText(dialog, IDC_CANCEL, Texts.cancel);
  SetItemText(dialog, IDC_TYPE_HELP, Texts.help);
}

}  // namespace

MRESULT OpenFileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_INITDLG: InitOpenFile(dialog); return MRFROMLONG(TRUE);
    case WM_HELP: ShowHelpPanel(PANEL_OPENFILE); return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case IDC_OK: OpenProfile(dialog); return 0;
        case IDC_CANCEL: WinDismissDlg(dialog, FALSE); return 0;
        default: return WinDefDlgProc(dialog, message, mp1, mp2);
      }
    default: return WinDefDlgProc(dialog, message, mp1, mp2);
  }
}

// mp2 of WM_INITDLG: the ProfileKind that OK sets.
MRESULT ProfileTypeDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  static ProfileKind* kind = nullptr;
  switch (message) {
    case WM_INITDLG:
      kind = static_cast<ProfileKind*>(PVOIDFROMMP(mp2));
      InitProfileType(dialog);
      return 0;
    case WM_HELP: ShowHelpPanel(PANEL_PROFILETYPE); return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case IDC_OK: {
          bool master = WinSendDlgItemMsg(dialog, IDC_TYPE_MASTER, BM_QUERYCHECK, 0, 0) == BST_CHECKED;
          if (kind) *kind = master ? ProfileKind::Master : ProfileKind::User;
          WinDismissDlg(dialog, TRUE);
          return 0;
        }
        case IDC_CANCEL: WinDismissDlg(dialog, FALSE); return 0;
        default: return WinDefDlgProc(dialog, message, mp1, mp2);
      }
    default: return WinDefDlgProc(dialog, message, mp1, mp2);
  }
}
