// The master and user profile dialogs, and the dialogs that the core's open and save
// steps ask the front end for.
#include "admin/dialog_procedures.h"
#include "admin/dialog_support.h"
#include "admin/program_state.h"
#include "admin/resources.h"
#include "core/outcomes.h"

using namespace pm;

// Set by the asking dialog just before it calls a workflow step; AdminWorkflowDialogs reads it as
// the owner of whatever that step shows.
HWND WorkflowOwner = NULLHANDLE;

namespace {

// The master dialog's check boxes, in the order of the settings (core/profile_settings).
constexpr USHORT kSettingBoxes[kSettingCount] = {4003, 4004, 4005, 4006, 4016, 4007,
                                                 4018, 4009, 4010, 4012, 4013, 4015};

struct ControlText {
  USHORT control;
  USHORT string;
};
// Control ids of the master dialog with their string ids. InitProfile passes the control through
// Id, so one table labels both dialogs.
constexpr ControlText kProfileTexts[] = {
    {4002, 2008}, {4003, 2009}, {4004, 2010}, {4005, 2083}, {4006, 2011}, {4016, 2030}, {4007, 2012},
    {4017, 2031}, {4018, 2032}, {4008, 2013}, {4009, 2014}, {4010, 2015}, {4011, 2016}, {4012, 2017},
    {4013, 2018}, {4014, 2020}, {4015, 2021}, {4019, 2034}, {4020, 2035},
};

// The open dialog's identifier offset: 0 for the master profile, kUserOffset for the user's.
USHORT offset = 0;

// Every id shared by the two dialogs goes through here: 4003 stays 4003 for the master profile and
// becomes 4003 + kUserOffset for the user's. It depends on InitProfile having set offset.
USHORT Id(USHORT masterId) { return static_cast<USHORT>(masterId + offset); }

// The index links flag and box, so kSettingBoxes must keep the order of the settings: flags[4]
// goes to box 4016, flags[5] to 4007.
void ShowSettings(HWND dialog, const ProfileSettings& settings) {
  for (int i = 0; i < kSettingCount; ++i)
    WinSendDlgItemMsg(dialog, Id(kSettingBoxes[i]), BM_SETCHECK, MPFROMSHORT(static_cast<USHORT>(settings.flags[i])), 0);
  SetItemText(dialog, Id(IDC_COMMAND), settings.command);
}

ProfileSettings ReadSettings(HWND dialog) {
  ProfileSettings settings;
  // The kind is not read from a control; it follows from which template is open.
  settings.kind = offset == 0 ? ProfileKind::Master : ProfileKind::User;
  for (int i = 0; i < kSettingCount; ++i)
    settings.flags[i] = static_cast<int>(WinSendDlgItemMsg(dialog, Id(kSettingBoxes[i]), BM_QUERYCHECK, 0, 0));
  // The extra character is for the terminating null, so a command of kMaxCommandLength characters
  // is read whole.
  settings.command = ItemText(dialog, Id(IDC_COMMAND), kMaxCommandLength + 1);
  return settings;
}

void InitProfile(HWND dialog) {
  // Only the master template has the Defaults button, so its presence tells the two apart. This
  // must come before the first use of Id, which would otherwise work with the offset of the dialog
  // opened before.
  offset = WinWindowFromID(dialog, IDC_DEFAULTS) ? 0 : kUserOffset;
  TrimSystemMenu(dialog);
  for (const ControlText& text : kProfileTexts) SetItemString(dialog, Id(text.control), text.string);
  SetItemText(dialog, IDC_OK, Texts.save);
  SetItemText(dialog, IDC_CANCEL, Texts.cancel);
  SetItemText(dialog, Id(IDC_PROFILE_HELP), Texts.help);
  if (offset == 0) SetItemText(dialog, IDC_DEFAULTS, Texts.defaultSettings);
  std::string caption = CurrentFileName + LoadText(offset == 0 ? IDS_MASTER_SUFFIX : IDS_USER_SUFFIX);
  WinSetWindowText(dialog, caption.c_str());
  // The values come from the workflow's state; OpenProfile has run the open step before it starts
  // this dialog.
  ShowSettings(dialog, Workflow().Os2State().settings);
}

// Changes only what the controls show. Nothing is stored until Save, so Cancel still drops the
// defaults.
void DefaultSettings(HWND dialog) {
  ProfileSettings settings;
  ApplyDefaults(settings);
  ShowSettings(dialog, settings);
}

void ShowSaveOutcome(HWND dialog, const SaveResult& saved) {
  switch (saved.outcome) {
    case SaveOutcome::PasswordNotConfirmed:  // the password step has said why
    case SaveOutcome::OverwriteDeclined: return;  // the user chose to keep the other's save
    case SaveOutcome::Saved: ShowBox(dialog, Texts.saved, Texts.messageCaption, MB_ICONASTERISK); return;
    case SaveOutcome::SavedUnconfirmed:
      ShowBox(dialog, SaveResultText(Administrator::Admin, saved, CurrentFileName), Texts.messageCaption,
              MB_ICONEXCLAMATION);
      return;
    case SaveOutcome::StampOutOfMemory:
      ShowBox(dialog, LoadText(IDS_OUT_OF_MEMORY), Texts.errorCaption, MB_ICONASTERISK);
      return;
    case SaveOutcome::StampFailed:
      ShowBox(dialog, LoadText(IDS_CHECK_HARDDRIVE), Texts.errorCaption, MB_ICONASTERISK);
      return;
    case SaveOutcome::WriteFailed:
      ShowError(dialog, saved.cannotCreate ? Texts.cannotOpenSettings : Texts.notSaved);
      return;
    default:
      if (std::string text = SaveResultText(Administrator::Admin, saved, CurrentFileName); !text.empty())
        ShowError(dialog, text);
      return;
  }
}

void Save(HWND dialog) {
  ProfileSettings settings = ReadSettings(dialog);
  // Must be set before the call, since the save step may ask for a password or an overwrite
  // through WorkflowDialogs.
  WorkflowOwner = dialog;
  ShowSaveOutcome(dialog, Workflow().Save(settings.kind, settings));
}

// The kind question, the password-file messages and the password dialogs of the steps.
class AdminWorkflowDialogs : public TWorkflowDialogs {
 public:
  bool AskKind(ProfileKind& kind) override {
    // The address of kind travels as mp2 of WM_INITDLG, and the dialog writes to it on OK. Cancel
    // or a failed start gives something other than TRUE and leaves kind as it was.
    return WinDlgBox(HWND_DESKTOP, WorkflowOwner, ProfileTypeDlgProc, NULLHANDLE, IDD_PROFILETYPE, &kind) == TRUE;
  }
  void ShowPasswordMessage(const PasswordMessage& message) override {
    ShowStyledBox(WorkflowOwner, message.text, message.style);
  }
  bool RunPasswordDialog(PasswordDialog dialog, std::string& code) override {
    // Kept in a local and put back after the dialog, so that the step's next box is owned by the
    // same dialog whatever ran in between.
    HWND owner = WorkflowOwner;
    bool fresh = dialog == PasswordDialog::NewPassword;
    USHORT result = WinDlgBox(HWND_DESKTOP, owner, fresh ? NewPasswordDlgProc : PasswordDlgProc, NULLHANDLE,
                              fresh ? IDD_NEWPASSWORD : IDD_PASSWORD, &code);
    WorkflowOwner = owner;
    // 0 is a cancelled or abandoned dialog and 0xFFFF is PM's error result for one that could not
    // be run; in both cases code holds nothing to use.
    return result != 0 && result != 0xFFFF;
  }
  // A question with the message caption; No keeps the dialog open with its values.
  bool ConfirmOverwrite() override {
    return WinMessageBox(HWND_DESKTOP, WorkflowOwner, OverwriteQuestionText(Administrator::Admin),
                         Texts.messageCaption.c_str(), 0, MB_YESNO | MB_MOVEABLE | MB_ICONQUESTION) == MBID_YES;
  }
};

}  // namespace

// The one instance is built at the first call and lives until the program ends, so the reference
// stays valid.
TWorkflowDialogs& WorkflowDialogs() {
  static AdminWorkflowDialogs dialogs;
  return dialogs;
}

MRESULT ProfileDlgProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_INITDLG: InitProfile(dialog); return 0;
    case WM_HELP: ShowHelpPanel(PANEL_PROFILE); return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case IDC_OK: Save(dialog); return 0;
        case IDC_CANCEL: WinDismissDlg(dialog, FALSE); return 0;
        case IDC_DEFAULTS:
          // The master dialog alone has this button; in the user dialog the command is swallowed
          // without effect.
          if (offset == 0) DefaultSettings(dialog);
          return 0;
        default: return WinDefDlgProc(dialog, message, mp1, mp2);
      }
    default: return WinDefDlgProc(dialog, message, mp1, mp2);
  }
}
