// GUARDW's profile dialogs: the open dialog, the new profile type dialog, and the master
// and user profile dialogs. The core's workflow decides each step of Open and Save; the
// dialogs show the settings, the outcome's text and put the focus.
#pragma once

#include <memory>
#include <string>

#include "core/profile_workflow.h"
#include "guardw/app_dialog.h"

// The dialogs the workflow asks for, run on the dialog that drives the current step.
class TWorkflowFront : public TWorkflowDialogs {
 public:
  void SetOwner(win::TWindowsObject* owner) { owner_ = owner; }

  bool AskKind(ProfileKind& kind) override;
  void ShowPasswordMessage(const PasswordMessage& message) override;
  bool RunPasswordDialog(PasswordDialog dialog, std::string& code) override;
  bool ConfirmOverwrite() override;

 private:
  win::TWindowsObject* owner_ = nullptr;
};

class TOpenDialog : public TAppDialog {
 public:
  TOpenDialog(win::TWindowsObject* parent, win::LPCSTR templateName);

  void WMInitDialog(win::RTMessage msg) override;
  // ProfilePath through the workflow's Open. A refused name has its message shown and the
  // focus back on it.
  virtual OpenResult CheckFileName();
  void CmOk(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

 private:
  void RunProfileDialog(const OpenResult& opened);
  static const win::TResponse<TOpenDialog> kResponses[];
  TWorkflowFront front_;
  TProfileWorkflow flow_;
};

class TNewTypeDialog : public TAppDialog {
 public:
  TNewTypeDialog(win::TWindowsObject* parent, win::LPCSTR templateName, ProfileKind& kind, bool& chosen)
      : TAppDialog(parent, templateName), kind_(kind), chosen_(chosen) {}

  void WMInitDialog(win::RTMessage msg) override;
  void CmOk(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

 private:
  static const win::TResponse<TNewTypeDialog> kResponses[];
  ProfileKind& kind_;
  bool& chosen_;
};

// What the master and user dialogs share: the same layout, numbered from their own base,
// and the same Save.
class TProfileDialog : public TAppDialog {
 public:
  TProfileDialog(win::TWindowsObject* parent, win::LPCSTR templateName, int base, ProfileSettings settings,
                 TProfileWorkflow& flow, TWorkflowFront& front);

  void WMInitDialog(win::RTMessage msg) override;
  // The settings of the boxes and the command through the workflow's Save; the outcome's
  // message. The dialog stays open.
  virtual void WriteProfile();
  void CmSave(win::RTMessage msg);
  void CmHelp(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;
  void ShowSettings(const ProfileSettings& settings);
  ProfileSettings SettingsShown();
  int BoxOf(int setting) const;

  const int base_;
  ProfileSettings settings_;

 private:
  static const win::TResponse<TProfileDialog> kResponses[];
  TProfileWorkflow& flow_;
  TWorkflowFront& front_;
  // The command as the edit shows it and the stored bytes it stands for: the Windows set
  // lacks some characters of the OEM set (the box drawings), so an untouched command
  // goes back as it was read rather than through the conversion.
  std::string shownCommand_;
  std::string keptCommand_;
};

class TMasterDialog : public TProfileDialog {
 public:
  TMasterDialog(win::TWindowsObject* parent, win::LPCSTR templateName, ProfileSettings settings,
                TProfileWorkflow& flow, TWorkflowFront& front);

  void CmDefaultSettings(win::RTMessage msg);

 protected:
  bool Respond(win::ResponseKind kind, win::UINT number, win::RTMessage msg) override;

 private:
  static const win::TResponse<TMasterDialog> kResponses[];
};

class TUserDialog : public TProfileDialog {
 public:
  TUserDialog(win::TWindowsObject* parent, win::LPCSTR templateName, ProfileSettings settings,
              TProfileWorkflow& flow, TWorkflowFront& front);
};
