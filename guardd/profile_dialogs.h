// File, Open... in the DOS administrator: the open-file dialog, the new-profile-type
// dialog, and the master and user profile dialogs that edit the profile store, every
// change of a check box going into the store at once. The core's workflow decides what a
// name is and how a profile is saved; these dialogs ask and show.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/profile_workflow.h"
#include "guardd/guard_dialog.h"
#include "platform/tv/controls.h"

namespace guardd {

inline constexpr int kFileNameLength = 256;
inline constexpr int kProfileDialogHeight = 19;
// Below this the two columns of groups would not hold their items.
inline constexpr int kMinProfileDialogWidth = 60;

// A single-line box with a title in its top line, drawn around a control.
class TGroupBox : public tv::TView {
 public:
  // Made from the bounds of the control it surrounds.
  TGroupBox(const tv::TRect& controlBounds, const std::string& title);
  void draw() override;
  const tv::TPalette& getPalette() const override;

 private:
  std::string title_;
};

// A column of check boxes; in three-state mode an item also has a third state, shown as a
// small square, that leaves its setting out of the profile. Every press tells the dialog
// (cmBoxChanged with this group).
class TTriStateBoxes : public tv::TCheckBoxes {
 public:
  TTriStateBoxes(const tv::TRect& bounds, const std::vector<std::string>& items, bool threeState);
  // 1 marked, 0 clear, 2 third state.
  int ItemState(int item) const;
  void SetItemState(int item, int itemState);
  bool mark(int item) override;
  void press(int item) override;
  void draw() override;

  tv::ushort state2 = 0;  // bit i: item i is in the third state

 private:
  bool threeState_;
};

class TOpenFileDialog : public TGuardDialog {
 public:
  TOpenFileDialog();
  void handleEvent(tv::TEvent& event) override;
  tv::TInputLine* fileName = nullptr;

 private:
  void Accept();
};

class TNewTypeDialog : public TGuardDialog {
 public:
  TNewTypeDialog();
  void handleEvent(tv::TEvent& event) override;
  tv::TRadioButtons* kind = nullptr;
};

// What the master and user dialogs share: the five groups, the command line, the store.
class TProfileDialog : public TGuardDialog {
 public:
  void handleEvent(tv::TEvent& event) override;
  void calcBounds(tv::TRect& bounds, tv::TPoint delta) override;
  void changeBounds(const tv::TRect& bounds) override;
  // The controls from the store: each flag and the command line.
  void LoadControls();

  std::array<TTriStateBoxes*, 5> groups{};
  tv::TInputLine* command = nullptr;
  std::string path;  // the name as typed

 protected:
  struct ButtonSpec {
    const char* title;
    tv::ushort command;
    tv::uchar flags;
  };
  TProfileDialog(const std::string& name, const char* kindTitle, bool threeState);
  // The buttons along the bottom and where they stand in a dialog of w by h; the master
  // dialog has one more.
  virtual std::vector<ButtonSpec> Buttons() const = 0;
  virtual std::vector<tv::TRect> ButtonBounds(int w, int h) const = 0;
  virtual int AbsentFlag(int setting) const = 0;
  // One group changed: its keys into the store.
  virtual void StoreGroup(int group) = 0;
  void Build();
  void PlaceControls();
  void SaveSettings();
  int SettingOf(int group, int item) const;

  bool loading_ = true;
  const bool threeState_;
  std::array<TGroupBox*, 6> boxes_{};  // the five groups' boxes and the command line's
  tv::TLabel* commandLabel_ = nullptr;
  std::vector<tv::TButton*> buttons_;
};

class TMasterDialog : public TProfileDialog {
 public:
  explicit TMasterDialog(const std::string& name);
  void handleEvent(tv::TEvent& event) override;

 protected:
  std::vector<ButtonSpec> Buttons() const override;
  std::vector<tv::TRect> ButtonBounds(int w, int h) const override;
  int AbsentFlag(int setting) const override;
  void StoreGroup(int group) override;
};

class TUserDialog : public TProfileDialog {
 public:
  explicit TUserDialog(const std::string& name);

 protected:
  std::vector<ButtonSpec> Buttons() const override;
  std::vector<tv::TRect> ButtonBounds(int w, int h) const override;
  int AbsentFlag(int setting) const override;
  void StoreGroup(int group) override;
};

// The dialogs that the core's open and save steps ask for.
class TGuardWorkflowDialogs : public TWorkflowDialogs {
 public:
  bool AskKind(ProfileKind& kind) override;
  void ShowPasswordMessage(const PasswordMessage& message) override;
  bool RunPasswordDialog(PasswordDialog dialog, std::string& code) override;
  bool ConfirmOverwrite() override;
};

// File, Open...
void OpenFileFlow();
// A profile dialog of its kind for the name, on the store as the workflow left it.
tv::ushort ProfileFlow(const std::string& name, ProfileKind kind, bool newFile);

}  // namespace guardd
