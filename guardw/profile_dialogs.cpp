#include "guardw/profile_dialogs.h"

#include <vector>

#include "guardw/password_dialogs.h"
#include "guardw/program_state.h"
#include "guardw/resources.h"
#include "platform/dos/file.h"

namespace {

// Open dialog
constexpr int kNameEdit = 601, kNameLabel = 602, kOpenOk = 603, kOpenHelp = 605;
// New profile type dialog
constexpr int kMasterRadio = 501, kUserRadio = 502, kTypeOk = 503, kTypeHelp = 505;
// Profile dialogs, from their base (300 master, 800 user)
constexpr int kMasterBase = 300, kUserBase = 800;
constexpr int kBoxOffsets[kSettingCount] = {2, 3, 4, 5, 6, 7, 9, 11, 12, 14, 15, 17};
constexpr int kGroupOffsets[] = {1, 8, 10, 13, 16, 18};
constexpr int kCommandLabel = 19, kCommandEdit = 20, kSave = 21, kHelp = 22;
constexpr int kDefaultSettings = kMasterBase + 23;

constexpr char kOpenCaption[] = "Open file";
// The name field takes more than a name may have, so that a longer name is seen and refused
// whole instead of being cut to the name of some other file.
constexpr int kNameFieldLimit = 1024;
constexpr std::size_t kLongestName = 255;

// A name longer than a name may have, and a directory, are invalid file names; a directory
// was tried as a profile and gave two messages.
bool IsProfileName(const std::string& name) {
  return name.size() <= kLongestName && !dos::IsDirectory(name);
}
constexpr char kNewTypeCaption[] = "New profile type";

// The group texts in the order of their controls: those of the settings, then the command's.
std::vector<const char*> GroupTexts() {
  std::vector<const char*> texts;
  for (const SettingInfo& setting : kSettings) {
    if (texts.empty() || std::string(texts.back()) != setting.group) texts.push_back(setting.group);
  }
  texts.push_back(kCommandSetting.group);
  return texts;
}

}  // namespace

// --- TWorkflowFront

bool TWorkflowFront::AskKind(ProfileKind& kind) {
  bool chosen = false;
  owner_->GetModule()->ExecDialog(new TNewTypeDialog(owner_, "NEWTYPEDLG", kind, chosen));
  return chosen;
}

// Another program saved the profile since it was opened: a question with the message
// caption; No keeps the dialog open with its values.
bool TWorkflowFront::ConfirmOverwrite() {
  return win::MessageBox(owner_->HWindow, OverwriteQuestionText(Administrator::GuardW), MessageCaption.c_str(),
                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

void TWorkflowFront::ShowPasswordMessage(const PasswordMessage& message) {
  ::ShowPasswordMessage(owner_->HWindow, message);
}

// The profile dialog is current again after its password step, so that what the store
// says while it writes is owned by it and F1 gives its help.
bool TWorkflowFront::RunPasswordDialog(PasswordDialog dialog, std::string& code) {
  StepFailed = 1;
  win::TModule* module = owner_->GetModule();
  if (dialog == PasswordDialog::Password) {
    module->ExecDialog(new TPasswordDialog(owner_, "PASSWRDDLG", &code));
  } else {
    module->ExecDialog(new TNewPasswordDialog(owner_, "NEWPASSDLG", &code));
  }
  CurrentHelpContext = kProfileHelpContext;
  CurrentDialog = owner_->HWindow;
  return StepFailed == 0;
}

// --- TOpenDialog

const win::TResponse<TOpenDialog> TOpenDialog::kResponses[] = {
    win::OnChild(kOpenOk, &TOpenDialog::CmOk),
    win::OnChild(kOpenHelp, &TOpenDialog::CmHelp),
};

TOpenDialog::TOpenDialog(win::TWindowsObject* parent, win::LPCSTR templateName)
    : TAppDialog(parent, templateName), flow_(Administrator::GuardW, &ProfileStore(), Passwords(), front_) {
  front_.SetOwner(this);
}

bool TOpenDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TAppDialog::Respond(kind, number, msg);
}

void TOpenDialog::WMInitDialog(win::RTMessage msg) {
  TAppDialog::WMInitDialog(msg);
  BecomeCurrent(kOpenHelpContext);
  win::SetWindowText(HWindow, kOpenCaption);
  SetText(kNameLabel, "Filename:");
  SetButtonText(kOpenOk, kStringOk);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(kOpenHelp, kStringHelp);
  LimitEdit(kNameEdit, kNameFieldLimit);
}

OpenResult TOpenDialog::CheckFileName() {
  front_.SetOwner(this);
  OpenResult opened;
  opened.outcome = OpenOutcome::BadPath;
  if (IsProfileName(ProfilePath)) opened = flow_.Open(ProfilePath);
  if (opened.outcome == OpenOutcome::Cancelled || OpensDialog(opened.outcome)) return opened;
  if (const char* text = OpenOutcomeText(Administrator::GuardW, opened.outcome)) ShowError(HWindow, text);
  FocusControl(kNameEdit);
  return opened;
}

// The name is used as typed. Once a profile dialog has ended, or the kind question was
// cancelled, the open dialog closes too.
void TOpenDialog::CmOk(win::RTMessage) {
  ProfilePath = EditText(kNameEdit, kNameFieldLimit + 1);
  OpenResult opened = CheckFileName();
  if (opened.outcome != OpenOutcome::Cancelled && !OpensDialog(opened.outcome)) return;
  if (opened.stampMismatch) {
    ShowInformation(HWindow, OpenOutcomeText(Administrator::GuardW, OpenOutcome::StampMismatch));
  }
  if (OpensDialog(opened.outcome)) RunProfileDialog(opened);
  CloseWindow(win::IDCANCEL);
}

void TOpenDialog::RunProfileDialog(const OpenResult& opened) {
  if (opened.settings.kind == ProfileKind::Master) {
    GetModule()->ExecDialog(new TMasterDialog(this, "MASTERDLG", opened.settings, flow_, front_));
  } else {
    GetModule()->ExecDialog(new TUserDialog(this, "USERDLG", opened.settings, flow_, front_));
  }
}

void TOpenDialog::CmHelp(win::RTMessage) { ShowHelp(kOpenHelpContext); }

// --- TNewTypeDialog

const win::TResponse<TNewTypeDialog> TNewTypeDialog::kResponses[] = {
    win::OnChild(kTypeOk, &TNewTypeDialog::CmOk),
    win::OnChild(kTypeHelp, &TNewTypeDialog::CmHelp),
};

bool TNewTypeDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TAppDialog::Respond(kind, number, msg);
}

void TNewTypeDialog::WMInitDialog(win::RTMessage msg) {
  TAppDialog::WMInitDialog(msg);
  BecomeCurrent(kNewTypeHelpContext);
  win::SetWindowText(HWindow, kNewTypeCaption);
  SetText(kMasterRadio, "Master profile");
  SetText(kUserRadio, "User profile");
  SetButtonText(kTypeOk, kStringOk);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(kTypeHelp, kStringHelp);
  win::CheckDlgButton(HWindow, kUserRadio, win::BST_UNCHECKED);
  win::CheckDlgButton(HWindow, kMasterRadio, win::BST_CHECKED);
}

void TNewTypeDialog::CmOk(win::RTMessage) {
  kind_ = win::IsDlgButtonChecked(HWindow, kMasterRadio) == win::BST_CHECKED ? ProfileKind::Master : ProfileKind::User;
  chosen_ = true;
  CloseWindow(win::IDCANCEL);
}

void TNewTypeDialog::CmHelp(win::RTMessage) { ShowHelp(kNewTypeHelpContext); }

// --- TProfileDialog

const win::TResponse<TProfileDialog> TProfileDialog::kResponses[] = {
    win::OnChild(kMasterBase + kSave, &TProfileDialog::CmSave),
    win::OnChild(kUserBase + kSave, &TProfileDialog::CmSave),
    win::OnChild(kMasterBase + kHelp, &TProfileDialog::CmHelp),
    win::OnChild(kUserBase + kHelp, &TProfileDialog::CmHelp),
};

TProfileDialog::TProfileDialog(win::TWindowsObject* parent, win::LPCSTR templateName, int base,
                               ProfileSettings settings, TProfileWorkflow& flow, TWorkflowFront& front)
    : TAppDialog(parent, templateName), base_(base), settings_(std::move(settings)), flow_(flow), front_(front) {}

bool TProfileDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TAppDialog::Respond(kind, number, msg);
}

int TProfileDialog::BoxOf(int setting) const { return base_ + kBoxOffsets[setting]; }

void TProfileDialog::WMInitDialog(win::RTMessage msg) {
  TAppDialog::WMInitDialog(msg);
  BecomeCurrent(kProfileHelpContext);
  bool master = settings_.kind == ProfileKind::Master;
  std::string caption = ProfilePath + (master ? " - Master profile" : " - User profile");
  win::SetWindowText(HWindow, caption.c_str());
  std::vector<const char*> groups = GroupTexts();
  for (std::size_t i = 0; i < groups.size(); ++i) SetText(base_ + kGroupOffsets[i], groups[i]);
  for (int i = 0; i < kSettingCount; ++i) SetText(BoxOf(i), kSettings[i].label);
  SetText(base_ + kCommandLabel, kCommandSetting.label);
  SetButtonText(base_ + kSave, kStringSave);
  SetButtonText(win::IDCANCEL, kStringCancel);
  SetButtonText(base_ + kHelp, kStringHelp);
  if (master) SetButtonText(kDefaultSettings, kStringDefaultSettings);
  LimitEdit(base_ + kCommandEdit);
  ShowSettings(settings_);
}

// The command is kept in the OEM set and shown in the Windows set; a Save writes back the
// bytes it read unless the command was edited.
void TProfileDialog::ShowSettings(const ProfileSettings& settings) {
  for (int i = 0; i < kSettingCount; ++i) win::CheckDlgButton(HWindow, BoxOf(i), static_cast<win::UINT>(settings.flags[i]));
  std::string shown(settings.command.size() + 1, '\0');
  win::OemToAnsi(settings.command.c_str(), shown.data());
  SetText(base_ + kCommandEdit, shown.c_str());
  shownCommand_ = EditText(base_ + kCommandEdit);
  keptCommand_ = settings.command;
}

ProfileSettings TProfileDialog::SettingsShown() {
  ProfileSettings settings = settings_;
  for (int i = 0; i < kSettingCount; ++i) settings.flags[i] = static_cast<int>(win::IsDlgButtonChecked(HWindow, BoxOf(i)));
  bool untouched = EditText(base_ + kCommandEdit) == shownCommand_;
  settings.command = untouched ? keptCommand_ : EditTextOem(base_ + kCommandEdit);
  return settings;
}

void TProfileDialog::WriteProfile() {
  front_.SetOwner(this);
  SaveResult saved = flow_.Save(settings_.kind, SettingsShown());
  BecomeCurrent(kProfileHelpContext);
  const std::string text = SaveResultText(Administrator::GuardW, saved, flow_.ProfileName());
  if (text.empty()) return;
  if (saved.outcome == SaveOutcome::Saved) {
    ShowInformation(HWindow, text.c_str());
  } else if (saved.outcome == SaveOutcome::SavedUnconfirmed) {
    ShowWarning(HWindow, text.c_str());
  } else {
    ShowError(HWindow, text.c_str());
  }
}

void TProfileDialog::CmSave(win::RTMessage) { WriteProfile(); }

void TProfileDialog::CmHelp(win::RTMessage) { ShowHelp(kProfileHelpContext); }

// --- TMasterDialog and TUserDialog

const win::TResponse<TMasterDialog> TMasterDialog::kResponses[] = {
    win::OnChild(kDefaultSettings, &TMasterDialog::CmDefaultSettings),
};

TMasterDialog::TMasterDialog(win::TWindowsObject* parent, win::LPCSTR templateName, ProfileSettings settings,
                             TProfileWorkflow& flow, TWorkflowFront& front)
    : TProfileDialog(parent, templateName, kMasterBase, std::move(settings), flow, front) {}

bool TMasterDialog::Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) {
  return RespondFrom(kResponses, kind, number, msg) || TProfileDialog::Respond(kind, number, msg);
}

// The defaults go into the boxes and the command is emptied; the store waits for Save.
void TMasterDialog::CmDefaultSettings(win::RTMessage) {
  ProfileSettings defaults = settings_;
  ApplyDefaults(defaults);
  ShowSettings(defaults);
}

TUserDialog::TUserDialog(win::TWindowsObject* parent, win::LPCSTR templateName, ProfileSettings settings,
                         TProfileWorkflow& flow, TWorkflowFront& front)
    : TProfileDialog(parent, templateName, kUserBase, std::move(settings), flow, front) {}
